#pragma once
// The application's title: the caption of every message box, error box and
// progress dialog. The program sets no title of its own, so the title comes
// from the name of the program file.

#include <QString>

// The title that a program file gives: its name without the folder, cut at
// the first full stop, every letter after the first turned to lower case and
// the first character left as it is. "C:/TOOLS/MYTOOL.EXE" gives "Mytool".
QString ApplicationTitleFromProgram(const QString& ProgramPath);

// Sets the application's title (main does, from argv[0]).
void SetApplicationTitle(const QString& Title);

// The application's title; until SetApplicationTitle is called, the one that
// the running program's file gives.
QString ApplicationTitle();
