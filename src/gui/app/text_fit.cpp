#include "app/text_fit.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>

namespace vexa::gui {

namespace {

QString plain(QString text) {
    // A mnemonic's "&" takes no room ("&&" is one "&").
    return text.replace("&&", "\x01").remove('&').replace('\x01', '&');
}

std::string size(QSize s) {
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// The width a line of text needs: its advance, less the blank the last
// glyph keeps on its right (a full-width closing bracket is half blank).
int textWidth(const QFontMetrics& metrics, const QString& text) {
    const int width = metrics.horizontalAdvance(text);
    if (text.isEmpty())
        return width;
    return width - std::max(0, metrics.rightBearing(text.back()));
}

// The room a control needs for its text and the room it has; false when
// the control shows no text to check.
bool needAndHave(QWidget* w, QString& text, QSize& need, QSize& have) {
    have = w->size();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        text = label->text();
        if (text.isEmpty() || label->pixmap().isNull() == false)
            return false;
        // A line that cuts its text on purpose (and shows it as a tip).
        if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            return false;
        if (label->wordWrap()) {
            need = {0, label->heightForWidth(label->width())};
            have = {0, label->height()};
        } else {
            need = label->sizeHint();
        }
        return true;
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        text = plain(button->text());
        if (text.isEmpty())
            return false;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QFontMetrics metrics = button->fontMetrics();
        int width = textWidth(metrics, text);
        if (!button->icon().isNull())
            width += button->iconSize().width() + 4;
        need = {width, metrics.height()};
        have = room.size();
        return true;
    }
    if (qobject_cast<QToolButton*>(w) || qobject_cast<QCheckBox*>(w) ||
        qobject_cast<QRadioButton*>(w)) {
        text = plain(static_cast<QAbstractButton*>(w)->text());
        if (text.isEmpty())
            return false;
        need = w->sizeHint();
        return true;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // Read-only edits show a value or stand for a label; input scrolls.
        text = edit->text();
        if (!edit->isReadOnly() || text.isEmpty())
            return false;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(
                                                  QStyle::PM_DefaultFrameWidth, &option, edit)
                                            : 0;
        QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        room = room.marginsRemoved(edit->textMargins());
        // The edit keeps 2 pixels free on either side of its text.
        need = {textWidth(edit->fontMetrics(), text), edit->fontMetrics().height()};
        have = {room.width() - 2 * 2, room.height()};
        return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        text = combo->currentText();
        if (text.isEmpty())
            return false;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.currentText = text;
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, combo);
        need = {textWidth(combo->fontMetrics(), text), combo->fontMetrics().height()};
        have = room.size();
        return true;
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        text = plain(group->title());
        if (text.isEmpty())
            return false;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect room = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                          QStyle::SC_GroupBoxLabel, group);
        need = {textWidth(group->fontMetrics(), text), group->fontMetrics().height()};
        // The title's room ends where the box ends.
        have = {std::min(room.width(), group->width() - room.left()), room.height()};
        return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> findCutTexts(QWidget* window) {
    std::vector<std::string> cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        QString text;
        QSize need, have;
        if (!needAndHave(w, text, need, have))
            continue;
        const std::string name =
            (w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                       : w->objectName().toStdString()) +
            " \"" + text.left(40).toStdString() + "\"";
        if (need.width() > have.width() || need.height() > have.height()) {
            cut.push_back(name + ": needs " + size(need) + ", has " + size(have));
            continue;
        }
        QWidget* parent = w->parentWidget();
        if (!parent)
            continue;
        // The parent cuts what sticks out of it (a scroll area's page may be
        // larger than its view: it scrolls).
        if (!parent->rect().contains(w->geometry()) &&
            !qobject_cast<QAbstractScrollArea*>(parent->parentWidget())) {
            cut.push_back(name + ": sticks out of " + parent->objectName().toStdString());
            continue;
        }
        // A control stacked above it covers it.
        const auto siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto* other = qobject_cast<QWidget*>(siblings[i]);
            if (other && !other->isWindow() && other->isVisibleTo(window) &&
                other->geometry().intersects(w->geometry())) {
                cut.push_back(name + ": covered by " + other->objectName().toStdString());
                break;
            }
        }
    }
    return cut;
}

}  // namespace vexa::gui
