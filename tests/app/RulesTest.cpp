// The pure rules of the window: the application title, the error box's full
// stop, the progress bar's thousandths and the phase names.

#include "app/ApplicationTitle.h"
#include "app/MessageBoxes.h"
#include "app/ProgressDialog.h"

#include <QObject>
#include <QTest>

#include <cstdint>
#include <memory>

// Qt Test class for the window's pure functions; each data slot feeds the test slot of the same
// name one row at a time, and objects of the class are made only through MakeRulesTest.
class TRulesTest : public QObject {
    Q_OBJECT
private slots:
    // The rows fix how the title is cut from a program path: take the part after the last '/', cut
    // it at its first full stop, keep the first character as it is and lower the rest. For
    // example, "/usr/local/bin/MYTOOL.EXE" gives "MYTOOL" and then "Mytool".
    void TitleFromProgram_data()
    {
        QTest::addColumn<QString>("Program");
        QTest::addColumn<QString>("Title");
        QTest::newRow("upper case with extension") << "MYTOOL.EXE" << "Mytool";
        QTest::newRow("folder is dropped") << "/usr/local/bin/MYTOOL.EXE" << "Mytool";
        QTest::newRow("no full stop") << "/usr/bin/vorlint" << "vorlint";
        QTest::newRow("first letter stays lower case") << "vORLINT" << "vorlint";
        QTest::newRow("two full stops: cut at the first") << "My.Tool.exe" << "My";
        QTest::newRow("full stop in the folder only") << "/opt/app.d/ToolBox" << "Toolbox";
        // Cutting at a leading full stop leaves nothing, so the title is empty.
        QTest::newRow("name starts with a full stop") << "/bin/.HIDDEN" << "";
        QTest::newRow("Cyrillic letters are lowered") << "ШИФРАТОР.EXE" << "Шифратор";
        QTest::newRow("digit first, letters after lowered") << "7ZIP.BIN" << "7zip";
        QTest::newRow("blank in the name") << "/tmp/MY TOOL" << "My tool";
        // Only '/' counts as a folder separator here, so the backslashes stay in the name and
        // everything after the first character is lowered.
        QTest::newRow("backslash is part of the name") << "C:\\TOOLS\\X.EXE" << "C:\\tools\\x";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("folder only") << "/usr/bin/" << "";
    }
    void TitleFromProgram()
    {
        QFETCH(QString, Program);
        QFETCH(QString, Title);
        QCOMPARE(ApplicationTitleFromProgram(Program), Title);
    }

    // The title is put back afterwards because TWindowFixture::TakeOneBox compares every box
    // caption with ApplicationTitle(), so a changed title would break later tests.
    void SetTitleWins()
    {
        const QString Before = ApplicationTitle();
        SetApplicationTitle(QStringLiteral("Mytool"));
        QCOMPARE(ApplicationTitle(), QStringLiteral("Mytool"));
        SetApplicationTitle(Before);
        QCOMPARE(ApplicationTitle(), Before);
    }

    // The rows fix when ErrorBoxText adds a full stop. A message whose last character is below '/'
    // (0x2F) is kept as it is: blank, '!', ')', ',', '-', '.', line break. A message ending in '/'
    // or anything above it gets one, including ':', digits, letters, non-Latin text and characters
    // outside the BMP.
    void ErrorBoxFullStop_data()
    {
        QTest::addColumn<QString>("Message");
        QTest::addColumn<QString>("Shown");
        QTest::newRow("letter") << "File not found" << "File not found.";
        QTest::newRow("digit") << "I/O error 13" << "I/O error 13.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("blank") << "Trailing " << "Trailing ";
        QTest::newRow("hyphen") << "Ends-" << "Ends-";
        QTest::newRow("comma") << "Ends," << "Ends,";
        QTest::newRow("closing parenthesis") << "Ends (x)" << "Ends (x)";
        QTest::newRow("exclamation mark 0x21") << "Ends!" << "Ends!";
        QTest::newRow("slash 0x2F is above") << "Ends/" << "Ends/.";
        QTest::newRow("colon") << "Ends:" << "Ends:.";
        QTest::newRow("Cyrillic letter") << "Файл не расшифрован" << "Файл не расшифрован.";
        QTest::newRow("no Windows-1251 form") << "Ends 中" << "Ends 中.";
        QTest::newRow("outside the BMP") << QString::fromUtf8("Ends \xF0\x9F\x94\x92") << QString::fromUtf8("Ends \xF0\x9F\x94\x92.");
        QTest::newRow("line break 0x0A") << "Two\nlines\n" << "Two\nlines\n";
        // An empty message gets no full stop.
        QTest::newRow("empty stays empty") << "" << "";
        QTest::newRow("the component's message") << "TCryptLib.Password is too long" << "TCryptLib.Password is too long.";
    }
    void ErrorBoxFullStop()
    {
        QFETCH(QString, Message);
        QFETCH(QString, Shown);
        QCOMPARE(ErrorBoxText(Message), Shown);
    }

    // Expected thousandths are Done*1000/Total rounded down and capped at 1000, with 0 when Total
    // is 0. For example, 1 of 3 gives 333 and 150 of 100 gives 1000.
    void PermilleOfLargeCounts_data()
    {
        QTest::addColumn<quint64>("Done");
        QTest::addColumn<quint64>("Total");
        QTest::addColumn<int>("Permille");
        const quint64 GiB = quint64(1) << 30;
        QTest::newRow("nothing to do") << quint64(0) << quint64(0) << 0;
        QTest::newRow("start") << quint64(0) << quint64(100) << 0;
        QTest::newRow("half") << quint64(50) << quint64(100) << 500;
        QTest::newRow("rounds down") << quint64(1) << quint64(3) << 333;
        QTest::newRow("done") << quint64(100) << quint64(100) << 1000;
        QTest::newRow("past the total") << quint64(150) << quint64(100) << 1000;
        QTest::newRow("3 of 4 GiB") << 3 * GiB << 4 * GiB << 750;
        // (2^31+1)*1000/(5*2^30) is just above 400, so rounding down gives 400.
        QTest::newRow("past 2 GiB in a 5 GiB file") << (2 * GiB + 1) << 5 * GiB << 400;
        QTest::newRow("past 4 GiB") << 5 * GiB << 8 * GiB << 625;
        // With counts this large, Done*1000 does not fit in 64 bits, yet 2^62 of 2^63 must still
        // give 500.
        QTest::newRow("counts above 2^60") << (quint64(1) << 62) << (quint64(1) << 63) << 500;
        // One byte short of the largest count must give 999 and must not reach 1000.
        QTest::newRow("last byte of the largest count") << (~quint64(0) - 1) << ~quint64(0) << 999;
    }
    void PermilleOfLargeCounts()
    {
        QFETCH(quint64, Done);
        QFETCH(quint64, Total);
        QFETCH(int, Permille);
        QCOMPARE(::Permille(Done, Total), Permille);
    }

    void PhaseNames_data()
    {
        // Phases travel through the data table as int and are cast back to TCryptPhase in
        // PhaseNames.
        QTest::addColumn<int>("Phase");
        QTest::addColumn<QString>("Text");
        QTest::newRow("compressing") << int(TCryptPhase::Compressing) << "Сжатие";
        QTest::newRow("encrypting") << int(TCryptPhase::Encrypting) << "Шифрование";
        QTest::newRow("decrypting") << int(TCryptPhase::Decrypting) << "Расшифровка";
        QTest::newRow("expanding") << int(TCryptPhase::Expanding) << "Распаковка";
        QTest::newRow("wiping") << int(TCryptPhase::Wiping) << "Затирание";
    }
    void PhaseNames()
    {
        QFETCH(int, Phase);
        QFETCH(QString, Text);
        QCOMPARE(PhaseText(static_cast<TCryptPhase>(Phase)), Text);
    }
};

// Factory listed under "Rules" in the test runner's table of classes.
std::unique_ptr<QObject> MakeRulesTest()
{
    return std::make_unique<TRulesTest>();
}

#include "RulesTest.moc"
