// SPDX-License-Identifier: MIT
#include "forms/Form.h"

#include "forms/Actions.h"
#include "forms/Application.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {

Qt::WindowFlags flagsFor(TForm::Border border) {
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (border == TForm::Border::Single)
        return Qt::Window | flags | Qt::WindowMinimizeButtonHint;
    return Qt::Dialog | flags;
}

} // namespace

TForm::TForm(QWidget* owner, Border border)
    : QWidget(owner, flagsFor(border)), layout_(new QVBoxLayout(this)), client_(new QWidget(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    layout_->addWidget(client_);
    client_->setObjectName(QStringLiteral("Client"));
}

TForm::~TForm() = default;

void TForm::setClientSize(int width, int height) {
    client_->setFixedSize(width, height);
}

void TForm::setColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
    client_->setAutoFillBackground(true);
}

void TForm::setMenu(TMainMenu* menu) {
    menu_ = menu;
    layout_->setMenuBar(menu->bar());
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
#ifdef Q_OS_WIN
    // The shell's opener takes the owner window's handle from here (see base/Seams.cpp).
    setProperty("nativeWindowHandle", QVariant::fromValue(quintptr(winId())));
#endif
    if (!centred_) {
        centred_ = true;
        adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    emit shown();
}

void TForm::closeEvent(QCloseEvent* event) {
    if (modal_) {
        // A modal form closes by ending its run; ShowModal hides it.
        event->ignore();
        setModalResult(MrCancel);
        return;
    }
    safeCall([this] { emit closing(); });
    event->accept();
    emit closed();
}

void TForm::setModalResult(int result) {
    modalResult_ = result;
    if (result != MrNone && loop_)
        loop_->exit(result);
}

int TForm::showModal() {
    modalResult_ = MrNone;
    modal_ = true;
    setWindowModality(Qt::ApplicationModal);
    struct Reset {
        TForm* form;
        ~Reset() { form->endModal(); }
    } reset{this};

    show();
    if (formServices().modal) {
        formServices().modal(*this);
        if (modalResult_ == MrNone)
            modalResult_ = MrCancel;
    } else if (modalResult_ == MrNone) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        loop_ = nullptr;
    }
    emit closing();
    return modalResult_;
}

void TForm::endModal() {
    loop_ = nullptr;
    modal_ = false;
    hide();
}
