#pragma once
// A shown main window in a temporary folder, with every box recorded.

#include "AppTestSupport.h"
#include "app/ApplicationTitle.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

struct TWindowFixture {
    TWindowFixture() : Folder(QDir(Dir.path()).canonicalPath())
    {
        Form.show();
        QApplication::setActiveWindow(&Form);
    }

    QString Path(const QString& Name) const { return Folder + QLatin1Char('/') + Name; }

    // Types the file name and the password into the boxes.
    void Fill(const QString& File, const QString& Password)
    {
        Form.FilenameEdit1->clear();
        TypeText(Form.FilenameEdit1, File);
        Form.Edit1->clear();
        TypeText(Form.Edit1, Password);
    }
    void Encrypt() { QTest::mouseClick(Form.Button1, Qt::LeftButton); }
    void Decrypt() { QTest::mouseClick(Form.Button2, Qt::LeftButton); }

    // Empty when exactly one box of Kind with Text was shown since the last
    // call, with the application's title as caption; otherwise what went
    // wrong. Forgets the boxes either way.
    QString TakeOneBox(TBoxKind Kind, const QString& Text)
    {
        QString Problem;
        if (Boxes.Boxes.size() != 1 || Boxes.Boxes[0].Kind != Kind || Boxes.Boxes[0].Text != Text)
            Problem = QStringLiteral("expected %1 \"%2\", got %3")
                          .arg(Kind == TBoxKind::Error ? QStringLiteral("error") : QStringLiteral("message"), Text,
                               Boxes.Listing());
        for (const TShownBox& Box : Boxes.Boxes)
            if (Box.Caption != ApplicationTitle() || Box.Caption == Form.windowTitle())
                Problem += QStringLiteral("; caption \"%1\" is not the application title \"%2\"")
                               .arg(Box.Caption, ApplicationTitle());
        Boxes.Boxes.clear();
        return Problem;
    }

    QTemporaryDir Dir;
    QString Folder;
    TBoxRecorder Boxes;
    TForm1 Form;
};

#define EXPECT_ONE_BOX(Fixture, Kind, Text)                                                                           \
    do {                                                                                                               \
        const QString Problem_ = (Fixture).TakeOneBox((Kind), (Text));                                                 \
        QVERIFY2(Problem_.isEmpty(), qPrintable(Problem_));                                                            \
    } while (false)
