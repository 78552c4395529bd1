// SPDX-License-Identifier: MIT
#include "forms/Application.h"

#include "forms/Actions.h"
#include "forms/Controls.h"
#include "forms/Form.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

TApplication* Application = nullptr;

namespace {

// The hint pause of the application.
class HintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_ToolTip_WakeUpDelay && Application)
            return Application->HintPause();
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

TShortCut shortCutOf(const QKeyEvent* event) {
    Qt::Key key = Qt::Key(event->key());
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    const Qt::KeyboardModifiers mods =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return ShortCut(key, mods);
}

TForm* formOf(QObject* receiver) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget ? qobject_cast<TForm*>(widget->window()) : nullptr;
}

bool takesText(const QWidget* focus) {
    if (!focus)
        return false;
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QComboBox*>(focus))
        return true;
    return false;
}

QChar accelOf(const QWidget* w) {
    if (auto* label = qobject_cast<const TLabel*>(w))
        return label->FocusControl() ? AccelChar(label->Caption()) : QChar();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return AccelChar(button->text());
    return {};
}

// The control that an access key of the form marks: a button, or a label's focus control.
QWidget* accelTarget(TForm* form, const QKeyEvent* event, bool needEnabled, bool* found) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier && mods != Qt::AltModifier)
        return nullptr;
    if (mods == Qt::NoModifier && takesText(form->focusWidget()))
        return nullptr;
    const QString text = event->text();
    if (text.size() != 1 || !text[0].isPrint())
        return nullptr;
    const QChar ch = text[0].toUpper();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (accelOf(w) != ch)
            continue;
        if (found)
            *found = true;
        QWidget* target = w;
        if (auto* label = qobject_cast<TLabel*>(w))
            target = label->FocusControl();
        if (!needEnabled || (target->isVisibleTo(form) && target->isEnabled()))
            return target;
    }
    return nullptr;
}

} // namespace

class TApplication::Core : public QApplication {
public:
    Core(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            switch (event->type()) {
            case QEvent::ShortcutOverride:
                if (QApplication::activePopupWidget())
                    break;
                if (TForm* form = formOf(receiver)) {
                    auto* key = static_cast<QKeyEvent*>(event);
                    if (TApplication::HoldsKey(form, key)) {
                        key->accept();
                        return true;
                    }
                }
                break;
            case QEvent::KeyPress:
                // While a popup (an open menu, a combo box's list) has the keyboard, every key is
                // its own, also those that an open menu hands on to its menu bar, which is a
                // control of the form.
                if (QApplication::activePopupWidget())
                    break;
                if (TForm* form = formOf(receiver)) {
                    if (TApplication::DispatchKey(form, static_cast<QKeyEvent*>(event))) {
                        event->accept();
                        return true;
                    }
                }
                break;
            case QEvent::ToolTip:
                if (auto* w = qobject_cast<QWidget*>(receiver);
                    w && w->toolTipDuration() < 0 && Application)
                    w->setToolTipDuration(Application->HintHidePause());
                break;
            default:
                break;
            }
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            if (Application)
                Application->ShowException(error);
        } catch (...) {
            if (Application)
                Application->ShowException(std::runtime_error("Unknown exception"));
        }
        return false;
    }
};

TApplication::TApplication(int& argc, char** argv) : core_(std::make_unique<Core>(argc, argv)) {
    Application = this;
}

TApplication::~TApplication() {
    delete mainForm_;
    mainForm_ = nullptr;
    Application = nullptr;
}

QString TApplication::Title() const {
    return title_;
}

// Kept here, not as Qt's application display name: Qt would append that to the title of every
// window ("... — Zanmira!"), and each window's caption is its own.
void TApplication::SetTitle(const QString& title) {
    title_ = title;
}

void TApplication::Initialize() {
    // The faces named in the windows, where the machine lacks them.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("MS UI Gothic"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
    QApplication::setStyle(new HintStyle);
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::adopt(TForm* form) {
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::Run() {
    if (!mainForm_)
        return;
    // The program ends with its main window, whatever else is open: a quit() would first ask
    // every window, and a modal dialog that declines its close would keep the program running
    // without a main window.
    const auto connection = QObject::connect(mainForm_, &TForm::Closed, core_.get(), [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    mainForm_->show();
    QApplication::exec();
    QObject::disconnect(connection);
}

int TApplication::MessageBox(const QString& text, const QString& caption, TMsgIcon icon,
                             TMsgButtons buttons, int defaultButton) {
    MessageBoxRequest request;
    request.Text = text;
    request.Caption = caption.isEmpty() ? Title() : caption;
    request.Icon = icon;
    request.Buttons = buttons;
    request.DefaultButton =
        defaultButton != mrNone ? defaultButton : (buttons == TMsgButtons::YesNo ? mrYes : mrOk);
    request.Owner = QApplication::activeWindow();
    if (FormServices().messageBox)
        return FormServices().messageBox(request);

    QMessageBox box(request.Owner);
    box.setWindowTitle(request.Caption);
    box.setText(request.Text);
    box.setWindowModality(Qt::ApplicationModal);
    switch (icon) {
    case TMsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case TMsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgIcon::None:
        break;
    }
    if (buttons == TMsgButtons::YesNo) {
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        yes->setText(QStringLiteral("はい(&Y)"));
        no->setText(QStringLiteral("いいえ(&N)"));
        box.setDefaultButton(request.DefaultButton == mrNo ? no : yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? mrYes : mrNo;
    }
    box.addButton(QMessageBox::Ok);
    box.exec();
    return mrOk;
}

void TApplication::ShowException(const std::exception& error) {
    MessageBox(QString::fromUtf8(error.what()), Title(), TMsgIcon::Error, TMsgButtons::Ok);
}

bool TApplication::HoldsKey(TForm* form, QKeyEvent* event) {
    const TShortCut key = shortCutOf(event);
    if (form->Menu() && form->Menu()->Find(key))
        return true;
    if (form->ActionList() && form->ActionList()->Find(key))
        return true;
    if (key == ShortCut(Qt::Key_Return))
        return form->DefaultButton() || qobject_cast<QPushButton*>(form->focusWidget());
    if (key == ShortCut(Qt::Key_Escape))
        return form->CancelButton();
    bool found = false;
    accelTarget(form, event, false, &found);
    return found;
}

bool TApplication::DispatchKey(TForm* form, QKeyEvent* event) {
    const TShortCut key = shortCutOf(event);

    // 1. The menu: an item with the key consumes it; a disabled one runs nothing.
    if (form->Menu()) {
        if (TMenuItem* item = form->Menu()->Find(key)) {
            SafeCall([item] { item->Click(); });
            return true;
        }
    }
    // 2. The actions in list order: the first with the key decides; a disabled one passes it on.
    if (form->ActionList()) {
        if (TAction* action = form->ActionList()->Find(key)) {
            if (action->Enabled()) {
                SafeCall([action] { action->Execute(); });
                return true;
            }
        }
    }
    // 3. Dialog keys: Enter for the focused or the default button, Esc for the cancel button,
    // and the access keys of buttons and labels.
    QWidget* focus = form->focusWidget();
    if (key == ShortCut(Qt::Key_Return)) {
        QAbstractButton* button = qobject_cast<QPushButton*>(focus);
        if (!button)
            button = form->DefaultButton();
        if (button && button->isVisibleTo(form) && button->isEnabled()) {
            button->click();
            return true;
        }
        return false;
    }
    if (key == ShortCut(Qt::Key_Escape)) {
        QAbstractButton* button = form->CancelButton();
        if (button && button->isVisibleTo(form) && button->isEnabled()) {
            button->click();
            return true;
        }
        return false;
    }
    if (QWidget* target = accelTarget(form, event, true, nullptr)) {
        if (auto* button = qobject_cast<QAbstractButton*>(target)) {
            if (button->focusPolicy() != Qt::NoFocus)
                button->setFocus(Qt::ShortcutFocusReason);
            button->click();
        } else {
            target->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    }
    return false;
}

void SafeCall(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        if (Application)
            Application->ShowException(error);
        else
            throw;
    }
}
