/*
 * Installs a QApplication whose event dispatch turns any exception that escapes a handler into an
 * error box, so the program keeps running. ExceptionMessage turns the exception into text for that
 * box. ProgramIcon loads the icon from the compiled-in resources, registering them first.
 */
#include "app/Application.h"

#include "app/MessageBoxes.h"
#include "platform/Exceptions.h"

#include <new>

// Resources of a static library must be registered by name before use.
static void InitProgramResources()
{
    Q_INIT_RESOURCE(vorlint);
}

// Rethrowing recovers the exception's type; bad_alloc is caught before std::exception, so it gets
// its own fixed text.
QString ExceptionMessage(const std::exception_ptr& Failure)
{
    try {
        std::rethrow_exception(Failure);
    } catch (const Exception& E) {
        return QString::fromUtf8(E.Message());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& E) {
        return QString::fromUtf8(E.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

QIcon ProgramIcon()
{
    InitProgramResources();
    return QIcon(QStringLiteral(":/vorlint/vorlint.png"));
}

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv)
{
}

// Returning false after the box marks the event as not handled, and dispatch goes on.
bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ShowErrorBox(ExceptionMessage(std::current_exception()));
        return false;
    }
}
