#pragma once
// The application object and what it shows for an exception.

#include <QApplication>
#include <QIcon>
#include <QString>

#include <exception>

// The message that the error box shows for an exception: the message of the
// system's own exceptions, "Out of memory" for a failed allocation, what() of
// any other standard exception.
QString ExceptionMessage(const std::exception_ptr& Failure);

// The program's icon (32 x 32), used by the application and the window.
QIcon ProgramIcon();

// An application that shows, in the error box, every exception that leaves an
// event handler, and goes on running: the window stays open and usable.
class TApplication : public QApplication {
public:
    TApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};
