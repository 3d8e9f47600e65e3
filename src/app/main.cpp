// vorlint: the window that encrypts or decrypts one file in place with a
// password. The program reads no arguments of its own.

#include "app/Application.h"
#include "app/ApplicationTitle.h"
#include "app/Unit1.h"

#include <QFile>

int main(int argc, char** argv)
{
    SetApplicationTitle(ApplicationTitleFromProgram(argc > 0 ? QFile::decodeName(argv[0]) : QString()));
    TApplication Application(argc, argv);
    Application.setWindowIcon(ProgramIcon());
    TForm1 Form1;
    Form1.show();
    return Application.exec();
}
