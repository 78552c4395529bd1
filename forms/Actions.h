// SPDX-License-Identifier: MIT
#pragma once
// Actions with shortcuts, the ordered action list, and the main menu whose items are bound to
// actions. Keys are dispatched by the application (see TApplication::dispatchKey in Application.h):
// first the menu's shortcuts, then the actions in list order, then the focused control. Qt's own
// shortcut machinery never sees these keys, so two actions may share one key.

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// A key with its modifiers, as QKeyCombination::toCombined(); 0 is no shortcut.
using TShortCut = int;
TShortCut shortCut(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The key's name as the menu shows it ("Enter", "Esc", "Del", "Ctrl+Q" ...).
QString shortCutToText(TShortCut shortcut);

class TActionList;

class TAction : public QObject {
    Q_OBJECT
public:
    TAction(TActionList* list, const QString& name, const QString& caption = {},
            TShortCut shortcut = 0);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    TShortCut shortCut() const { return shortcut_; }
    void setShortCut(TShortCut shortcut);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Sends Executed when enabled; returns whether it did.
    bool execute();

signals:
    void changed();
    // The action ran: its shortcut, a menu item bound to it, or execute().
    void executed();

private:
    QString caption_;
    TShortCut shortcut_ = 0;
    bool enabled_ = true;
};

class TActionList : public QObject {
    Q_OBJECT
public:
    explicit TActionList(QObject* owner);
    const std::vector<TAction*>& actions() const { return actions_; }
    void add(TAction* action) { actions_.push_back(action); }
    // The first action in list order that carries the shortcut, or null.
    TAction* find(TShortCut shortcut) const;

private:
    std::vector<TAction*> actions_;
};

class TMenuItem : public QObject {
    Q_OBJECT
public:
    QString caption() const;
    void setCaption(const QString& caption);
    TShortCut shortCut() const;
    void setShortCut(TShortCut shortcut);
    bool enabled() const;
    void setEnabled(bool enabled);
    // Binds the item to an action: it takes the action's caption where it has none of its own,
    // and follows the action's shortcut and enabled state.
    void setAction(TAction* action);
    TAction* action() const { return action_; }
    bool isSeparator() const { return separator_; }

    // What the menu shows: the caption, then a tab and the shortcut's name.
    QString displayText() const;
    QAction* qtAction() const { return qaction_; }

    // Runs the item's command if it is enabled: its action when it is bound to one, otherwise
    // it sends Clicked.
    void click();

    // Submenu items (for the items of the menu bar).
    TMenuItem* add(const QString& name, const QString& caption, TShortCut shortcut = 0);
    TMenuItem* addSeparator(const QString& name);
    const std::vector<TMenuItem*>& items() const { return items_; }

signals:
    // The item was chosen (an item bound to an action runs the action instead).
    void clicked();

private:
    friend class TMainMenu;
    TMenuItem(QObject* parent, const QString& name, QAction* qaction, QMenu* submenu);
    void refresh();

    QAction* qaction_;
    QMenu* submenu_;
    TAction* action_ = nullptr;
    QString caption_;
    TShortCut shortcut_ = 0;
    bool enabled_ = true;
    bool separator_ = false;
    std::vector<TMenuItem*> items_;
};

class TMainMenu : public QObject {
    Q_OBJECT
public:
    explicit TMainMenu(QWidget* form);
    TMenuItem* addMenu(const QString& name, const QString& caption);
    QMenuBar* bar() const { return bar_; }
    const std::vector<TMenuItem*>& items() const { return items_; }
    // The first item anywhere in the menu that carries the shortcut, or null.
    TMenuItem* find(TShortCut shortcut) const;

private:
    void leaveMenuBar();

    QMenuBar* bar_;
    std::vector<TMenuItem*> items_;
    // The control that had the keyboard focus before a menu opened.
    QPointer<QWidget> focusBefore_;
};
