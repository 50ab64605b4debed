#include "app/gui_ui.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace vexa::gui {

GuiUi::GuiUi(QObject* parent) : QObject(parent) {}

template <typename F>
void GuiUi::onGuiThread(F&& f) {
    if (QThread::currentThread() == thread()) {
        f();
    } else {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
}

QString GuiUi::text(const char* key, const char* fallback) const {
    const std::string t = ctx_ ? ctx_->text(key) : std::string();
    return QString::fromStdString(t.empty() ? fallback : t);
}

void GuiUi::showInfo(const std::string& message) {
    onGuiThread([&] {
        QMessageBox box(QMessageBox::Information, text("_MSG_Title_Message", "Message"),
                        QString::fromStdString(message), QMessageBox::Ok, owner_);
        box.button(QMessageBox::Ok)->setText(text("_OK", "OK"));
        box.exec();
    });
}

void GuiUi::showError(const std::string& message) {
    onGuiThread([&] {
        QMessageBox box(QMessageBox::Critical, text("_MSG_Title_Error", "Error"),
                        QString::fromStdString(message), QMessageBox::Ok, owner_);
        box.button(QMessageBox::Ok)->setText(text("_OK", "OK"));
        box.exec();
    });
}

bool GuiUi::askOkCancel(const std::string& message) {
    bool ok = false;
    onGuiThread([&] {
        QMessageBox box(QMessageBox::Question, text("_MSG_Title_Warn", "Warning"),
                        QString::fromStdString(message), QMessageBox::Ok | QMessageBox::Cancel,
                        owner_);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.button(QMessageBox::Ok)->setText(text("_OK", "OK"));
        box.button(QMessageBox::Cancel)->setText(text("_Cancel", "Cancel"));
        box.setDefaultButton(QMessageBox::Cancel);
        ok = box.exec() == QMessageBox::Ok;
    });
    return ok;
}

bool GuiUi::inputBox(const std::string& title, const std::string& prompt, std::string& value) {
    bool ok = false;
    onGuiThread([&] {
        const QString result = QInputDialog::getText(
            owner_, QString::fromStdString(title), QString::fromStdString(prompt),
            QLineEdit::Normal, QString::fromStdString(value), &ok);
        if (ok)
            value = result.toStdString();
    });
    return ok;
}

}  // namespace vexa::gui
