// SPDX-License-Identifier: MIT
#pragma once
// A window of the game: a top-level widget with a client area of a fixed size, an optional
// main menu above it, an optional action list, and the classic modal protocol: ShowModal runs
// until a modal result is set or the window is closed; the result then says how it ended.

#include "forms/Seams.h"

#include <QWidget>
#include <utility>

class QAbstractButton;
class QEventLoop;
class QVBoxLayout;
class TActionList;
class TMainMenu;

class TForm : public QWidget {
    Q_OBJECT
public:
    enum class Border {
        Single, // fixed, with system menu, minimise and close, no maximise
        Dialog  // fixed, close box only
    };

    explicit TForm(QWidget* owner, Border border = Border::Dialog);
    ~TForm() override;

    // The client area, parent of the form's controls; positions are relative to it.
    QWidget* client() const { return client_; }
    void setClientSize(int width, int height);
    void setCaption(const QString& caption) { setWindowTitle(caption); }
    QString caption() const { return windowTitle(); }
    void setColor(const QColor& color);

    void setMenu(TMainMenu* menu);
    TMainMenu* menu() const { return menu_; }
    void setActionList(TActionList* actions) { actions_ = actions; }
    TActionList* actionList() const { return actions_; }

    // Enter presses the default button and Esc the cancel button, while they are enabled.
    void setDefaultButton(QAbstractButton* button) { defaultButton_ = button; }
    QAbstractButton* defaultButton() const { return defaultButton_; }
    void setCancelButton(QAbstractButton* button) { cancelButton_ = button; }
    QAbstractButton* cancelButton() const { return cancelButton_; }

    int showModal();
    bool isShowingModal() const { return modal_; }
    int modalResult() const { return modalResult_; }
    // A non-zero result ends a modal run once the current event has been handled.
    void setModalResult(int result);
    void closeForm() { close(); }
    // Destroys the form once the events already queued for it have been handled.
    void release() { deleteLater(); }

signals:
    // The form is being shown.
    void shown();
    // The form is closing: as a window of its own, or at the end of a modal run.
    void closing();
    // The form has closed as a window of its own (not as a modal run).
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void endModal();

    QVBoxLayout* layout_;
    QWidget* client_;
    TMainMenu* menu_ = nullptr;
    TActionList* actions_ = nullptr;
    QAbstractButton* defaultButton_ = nullptr;
    QAbstractButton* cancelButton_ = nullptr;
    QEventLoop* loop_ = nullptr;
    bool modal_ = false;
    bool centred_ = false;
    int modalResult_ = MrNone;
};

// Creates a form of type T with the owner and the other arguments, hands it to `prepare` (which
// connects to the signals by which the form tells what it changed), shows it modally and
// releases it however the run ends, an exception included. Returns the modal result.
template <class T, class Prepare, class... Args>
int runModalWith(QWidget* owner, Prepare&& prepare, Args&&... args) {
    T* form = new T(owner, std::forward<Args>(args)...);
    struct Release {
        T* form;
        ~Release() { form->release(); }
    } release{form};
    std::forward<Prepare>(prepare)(*form);
    return form->showModal();
}

// RunModal for a form whose signals the caller does not follow.
template <class T, class... Args> int runModal(QWidget* owner, Args&&... args) {
    return runModalWith<T>(
        owner, [](T&) {}, std::forward<Args>(args)...);
}
