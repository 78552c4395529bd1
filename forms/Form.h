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
    QWidget* Client() const { return client_; }
    void SetClientSize(int width, int height);
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    void SetColor(const QColor& color);

    void SetMenu(TMainMenu* menu);
    TMainMenu* Menu() const { return menu_; }
    void SetActionList(TActionList* actions) { actions_ = actions; }
    TActionList* ActionList() const { return actions_; }

    // Enter presses the default button and Esc the cancel button, while they are enabled.
    void SetDefaultButton(QAbstractButton* button) { defaultButton_ = button; }
    QAbstractButton* DefaultButton() const { return defaultButton_; }
    void SetCancelButton(QAbstractButton* button) { cancelButton_ = button; }
    QAbstractButton* CancelButton() const { return cancelButton_; }

    int ShowModal();
    bool IsModal() const { return modal_; }
    int ModalResult() const { return modalResult_; }
    // A non-zero result ends a modal run once the current event has been handled.
    void SetModalResult(int result);
    void Close() { close(); }
    // Destroys the form once the events already queued for it have been handled.
    void Release() { deleteLater(); }

signals:
    // The form is being shown.
    void Shown();
    // The form is closing: as a window of its own, or at the end of a modal run.
    void Closing();
    // The form has closed as a window of its own (not as a modal run).
    void Closed();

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
    int modalResult_ = mrNone;
};

// Creates a form of type T with the owner and the other arguments, hands it to `prepare` (which
// connects to the signals by which the form tells what it changed), shows it modally and
// releases it however the run ends, an exception included. Returns the modal result.
template <class T, class Prepare, class... Args>
int RunModalWith(QWidget* owner, Prepare&& prepare, Args&&... args) {
    T* form = new T(owner, std::forward<Args>(args)...);
    struct Release {
        T* form;
        ~Release() { form->Release(); }
    } release{form};
    std::forward<Prepare>(prepare)(*form);
    return form->ShowModal();
}

// RunModal for a form whose signals the caller does not follow.
template <class T, class... Args> int RunModal(QWidget* owner, Args&&... args) {
    return RunModalWith<T>(
        owner, [](T&) {}, std::forward<Args>(args)...);
}
