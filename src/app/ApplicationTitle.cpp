#include "app/ApplicationTitle.h"

#include <QCoreApplication>
#include <QStringList>

#include <optional>

namespace {

std::optional<QString>& StoredTitle()
{
    static std::optional<QString> Title;
    return Title;
}

} // namespace

QString ApplicationTitleFromProgram(const QString& ProgramPath)
{
    // Only "/" separates folders here; a backslash is an ordinary character
    // of a file name on this platform.
    QString Name = ProgramPath.mid(ProgramPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype Dot = Name.indexOf(QLatin1Char('.'));
    if (Dot >= 0)
        Name.truncate(Dot);
    if (Name.isEmpty())
        return Name;
    // The first character may be the high half of a surrogate pair; lowering
    // the rest as one string keeps pairs intact.
    const qsizetype FirstLength = Name.at(0).isHighSurrogate() && Name.size() > 1 ? 2 : 1;
    return Name.left(FirstLength) + Name.mid(FirstLength).toLower();
}

void SetApplicationTitle(const QString& Title)
{
    StoredTitle() = Title;
}

QString ApplicationTitle()
{
    if (StoredTitle())
        return *StoredTitle();
    const QStringList Arguments = QCoreApplication::arguments();
    return ApplicationTitleFromProgram(Arguments.isEmpty() ? QString() : Arguments.first());
}
