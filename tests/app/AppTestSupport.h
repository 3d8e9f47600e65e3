#pragma once
// What the window's tests share: a recorder that captures every message and
// error box instead of showing it modally, typing of any text into a box, and
// small file helpers.

#include "app/MessageBoxes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

#include <vector>

// What one box looked like when it was shown.
struct TShownBox {
    TBoxKind Kind;
    QString Caption;
    QString Text;
    bool HasIcon;
    QStringList Buttons;
};

// While it lives, every box is recorded and closed at once.
class TBoxRecorder {
public:
    TBoxRecorder()
    {
        SetBoxRunner([this](TMessageDialog& Box) { Boxes.push_back(Describe(Box)); });
    }
    ~TBoxRecorder() { SetBoxRunner({}); }
    TBoxRecorder(const TBoxRecorder&) = delete;
    TBoxRecorder& operator=(const TBoxRecorder&) = delete;

    static TShownBox Describe(const TMessageDialog& Box)
    {
        TShownBox Shown{Box.Kind(), Box.windowTitle(), Box.Text(),
                        Box.IconLabel() && !Box.IconLabel()->pixmap().isNull(), {}};
        for (const QPushButton* Button : Box.findChildren<QPushButton*>())
            Shown.Buttons << Button->text();
        return Shown;
    }

    // A readable list of the boxes, for failure messages.
    QString Listing() const
    {
        QStringList Lines;
        for (const TShownBox& Box : Boxes)
            Lines << QStringLiteral("%1 [%2] \"%3\"")
                         .arg(Box.Kind == TBoxKind::Error ? QStringLiteral("error") : QStringLiteral("message"),
                              Box.Caption, Box.Text);
        return Lines.isEmpty() ? QStringLiteral("(no box)") : Lines.join(QStringLiteral("; "));
    }

    std::vector<TShownBox> Boxes;
};

// Types Text into Widget key by key, as a user would; characters outside
// ASCII arrive as key events that carry the character, as from a keyboard
// layout that has it.
inline void TypeText(QWidget* Widget, const QString& Text)
{
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar C = Text.at(i);
        if (C.unicode() < 0x80) {
            QTest::keyClick(Widget, C.toLatin1());
        } else {
            QString Piece(C);
            if (C.isHighSurrogate() && i + 1 < Text.size())
                Piece += Text.at(++i);
            QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_unknown, Piece, Qt::NoModifier);
        }
    }
}

inline QByteArray ReadBytes(const QString& Name)
{
    QFile File(Name);
    if (!File.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return File.readAll();
}

inline bool WriteBytes(const QString& Name, const QByteArray& Bytes)
{
    QFile File(Name);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) && File.write(Bytes) == Bytes.size();
}

// Every entry of a folder, hidden ones included.
inline QStringList Entries(const QString& Folder)
{
    QStringList List = QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    List.sort();
    return List;
}

// Bytes that do not repeat within the file and compress poorly.
inline QByteArray PseudoRandomBytes(qsizetype Size, quint32 Seed)
{
    QByteArray Bytes(Size, Qt::Uninitialized);
    char* Out = Bytes.data();
    quint32 State = Seed;
    for (qsizetype i = 0; i < Size; ++i) {
        State = State * 1664525u + 1013904223u;
        Out[i] = static_cast<char>(State >> 24);
    }
    return Bytes;
}
