// SPDX-License-Identifier: MIT
#include "forms/Actions.h"

#include "forms/Application.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

// Packs modifiers and key into one number, so shortcuts compare with a plain ==. Ctrl+N becomes
// 0x04000000 | 0x4E = 0x0400004E. The value 0 stands for "no shortcut" throughout this code.
TShortCut shortCut(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return QKeyCombination(modifiers, key).toCombined();
}

QString shortCutToText(TShortCut shortcut) {
    if (shortcut == 0)
        return {};
    const QKeyCombination combination = QKeyCombination::fromCombined(shortcut);
    QString prefix;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    if (mods & Qt::ControlModifier)
        prefix += QStringLiteral("Ctrl+");
    if (mods & Qt::ShiftModifier)
        prefix += QStringLiteral("Shift+");
    if (mods & Qt::AltModifier)
        prefix += QStringLiteral("Alt+");
    // Return and Enter share one text but remain different codes, so a lookup for one does not
    // match the other.
    switch (combination.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return prefix + QStringLiteral("Enter");
    case Qt::Key_Escape:
        return prefix + QStringLiteral("Esc");
    case Qt::Key_Delete:
        return prefix + QStringLiteral("Del");
    case Qt::Key_Space:
        return prefix + QStringLiteral("Space");
    case Qt::Key_Tab:
        return prefix + QStringLiteral("Tab");
    default:
        return prefix + QKeySequence(combination.key()).toString(QKeySequence::PortableText);
    }
}

// --- TAction ---------------------------------------------------------------------------------

TAction::TAction(TActionList* list, const QString& name, const QString& caption, TShortCut shortcut)
    : QObject(list), caption_(caption), shortcut_(shortcut) {
    setObjectName(name);
    // The list is the QObject parent as well, so it deletes the action; it must not be null.
    list->add(this);
}

// changed() goes out only for a real change; linked menu items redraw themselves on it.
void TAction::setCaption(const QString& caption) {
    if (caption_ == caption)
        return;
    caption_ = caption;
    emit changed();
}

void TAction::setShortCut(TShortCut shortcut) {
    if (shortcut_ == shortcut)
        return;
    shortcut_ = shortcut;
    emit changed();
}

void TAction::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit changed();
}

// The result tells whether the action was enabled, not whether a handler was connected to
// executed().
bool TAction::execute() {
    if (!enabled_)
        return false;
    emit executed();
    return true;
}

// --- TActionList -----------------------------------------------------------------------------

TActionList::TActionList(QObject* owner) : QObject(owner) {}

TAction* TActionList::find(TShortCut shortcut) const {
    // Without this check, 0 would match the first action that has no shortcut.
    if (shortcut == 0)
        return nullptr;
    for (TAction* action : actions_)
        if (action->shortCut() == shortcut)
            return action;
    return nullptr;
}

// --- TMenuItem -------------------------------------------------------------------------------

TMenuItem::TMenuItem(QObject* parent, const QString& name, QAction* qaction, QMenu* submenu)
    : QObject(parent), qaction_(qaction), submenu_(submenu) {
    setObjectName(name);
    // An item with a submenu only opens it, so just the leaf items are wired to click().
    if (!submenu_)
        QObject::connect(qaction_, &QAction::triggered, this,
                         [this] { safeCall([this] { click(); }); });
}

QString TMenuItem::caption() const {
    // The item's own caption wins over the action's, unlike the shortcut and the enabled state,
    // where a linked action decides.
    if (caption_.isEmpty() && action_)
        return action_->caption();
    return caption_;
}

void TMenuItem::setCaption(const QString& caption) {
    caption_ = caption;
    refresh();
}

TShortCut TMenuItem::shortCut() const {
    return action_ ? action_->shortCut() : shortcut_;
}

// With an action linked, the new value goes to the action and so reaches the other items linked to
// it; the item's own shortcut_ stays untouched and counts again once the action is removed.
void TMenuItem::setShortCut(TShortCut shortcut) {
    if (action_)
        action_->setShortCut(shortcut);
    else
        shortcut_ = shortcut;
    refresh();
}

bool TMenuItem::enabled() const {
    return action_ ? action_->enabled() : enabled_;
}

void TMenuItem::setEnabled(bool enabled) {
    if (action_)
        action_->setEnabled(enabled);
    else
        enabled_ = enabled;
    refresh();
}

void TMenuItem::setAction(TAction* action) {
    // Drops the old link first, so the former action no longer refreshes this item and setting the
    // same action twice leaves one connection. Null is allowed: the item falls back to its own
    // values.
    if (action_)
        disconnect(action_, nullptr, this, nullptr);
    action_ = action;
    if (action_)
        connect(action_, &TAction::changed, this, &TMenuItem::refresh);
    refresh();
}

QString TMenuItem::displayText() const {
    const QString key = shortCutToText(shortCut());
    // QMenu shows the text after a tab in its shortcut column, as in "New\tCtrl+N". This only
    // displays the keys and registers no shortcut with Qt.
    return key.isEmpty() ? caption() : caption() + QLatin1Char('\t') + key;
}

void TMenuItem::refresh() {
    if (separator_)
        return;
    qaction_->setText(displayText());
    qaction_->setEnabled(enabled());
}

// Checks the state again because a call need not come from the menu. With an action linked, the
// action's executed() is emitted in place of clicked().
void TMenuItem::click() {
    if (!enabled() || separator_)
        return;
    if (action_)
        action_->execute();
    else
        emit clicked();
}

// Valid only on an item that has a submenu, as submenu_ is used unchecked. The fields are set
// directly so that one refresh() covers both.
TMenuItem* TMenuItem::add(const QString& name, const QString& caption, TShortCut shortcut) {
    auto* item = new TMenuItem(this, name, submenu_->addAction(caption), nullptr);
    item->caption_ = caption;
    item->shortcut_ = shortcut;
    item->refresh();
    items_.push_back(item);
    return item;
}

TMenuItem* TMenuItem::addSeparator(const QString& name) {
    auto* item = new TMenuItem(this, name, submenu_->addSeparator(), nullptr);
    item->separator_ = true;
    item->caption_ = QStringLiteral("-");
    items_.push_back(item);
    return item;
}

// --- TMainMenu -------------------------------------------------------------------------------

TMainMenu::TMainMenu(QWidget* form) : QObject(form), bar_(new QMenuBar(form)) {}

TMenuItem* TMainMenu::addMenu(const QString& name, const QString& caption) {
    QMenu* menu = bar_->addMenu(caption);
    connect(menu, &QMenu::aboutToShow, this, [this] {
        QWidget* focus = bar_->window()->focusWidget();
        // When the bar itself holds the focus, the control remembered earlier is kept, so moving
        // from menu to menu does not lose it.
        if (focus && focus != bar_)
            focusBefore_ = focus;
    });
    // The menu bar goes on holding the keys once the menu has closed; Qt sets that up after
    // the menu is hidden, hence the queued call.
    connect(menu, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, [this] { leaveMenuBar(); }); });
    auto* item = new TMenuItem(this, name, menu->menuAction(), menu);
    item->caption_ = caption;
    items_.push_back(item);
    return item;
}

// A menu closed with Esc leaves the menu bar holding the keyboard, where Space or Enter would
// open the menu again. Once no menu is open, the keys go to the window again, to the control
// that had them before.
void TMainMenu::leaveMenuBar() {
    // An open popup means the user has moved on to another menu, and focus outside the bar needs
    // no restoring.
    if (QApplication::activePopupWidget() || bar_->window()->focusWidget() != bar_)
        return;
    // The remembered control may have been disabled or hidden while the menu was open; then the
    // bar just gives up the focus.
    if (focusBefore_ && focusBefore_->window() == bar_->window() && focusBefore_->isEnabled() &&
        focusBefore_->isVisible())
        focusBefore_->setFocus(Qt::OtherFocusReason);
    else
        bar_->clearFocus();
}

// Searches the direct items of each top-level menu, not deeper submenus, and returns the first
// match, even a disabled one; click() then does nothing.
TMenuItem* TMainMenu::find(TShortCut shortcut) const {
    if (shortcut == 0)
        return nullptr;
    for (TMenuItem* menu : items_)
        for (TMenuItem* item : menu->items())
            if (!item->isSeparator() && item->shortCut() == shortcut)
                return item;
    return nullptr;
}
