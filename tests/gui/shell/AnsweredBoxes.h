#pragma once
// The window system's message boxes, each answered from a timer as a user clicks one of its
// buttons; file dialogs and plain messages are recorded and answered from the queue.

#include "gui/shell/toolkit/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AnsweredBoxes : public tk::RecordingDialogService
{
public:
    explicit AnsweredBoxes(std::shared_ptr<tk::DialogService> system) : m_system(std::move(system))
    {
        QObject::connect(&m_answer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown.push_back(box->text().toStdString());
            defaults.push_back(box->defaultButton() ? box->standardButton(box->defaultButton())
                                                    : QMessageBox::NoButton);
            QMessageBox::StandardButton button = QMessageBox::Cancel;
            if (!buttons.empty()) {
                button = buttons.front();
                buttons.pop_front();
            }
            if (QAbstractButton* b = box->button(button))
                b->click();
            else
                box->reject();
        });
        m_answer.start(5);
    }
    int MessageBox(const std::string& text, const std::string& caption, int flags) override
    {
        entries.push_back({Kind::MessageBox, text});
        return m_system->MessageBox(text, caption, flags);
    }

    // The texts of the boxes the window system showed with the buttons Enter would have pressed
    // (NoButton where none is marked), and the buttons still to click.
    std::vector<std::string> shown;
    std::vector<QMessageBox::StandardButton> defaults;
    std::deque<QMessageBox::StandardButton> buttons;

private:
    std::shared_ptr<tk::DialogService> m_system;
    QTimer m_answer;
};
