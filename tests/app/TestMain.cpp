// Runs the window's test classes. With a class name as first argument only
// that class runs (ctest runs each class as a test of its own); the other
// arguments go to Qt Test.

#include "app/Application.h"

#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

std::unique_ptr<QObject> MakeRulesTest();
std::unique_ptr<QObject> MakeBoxesTest();
std::unique_ptr<QObject> MakeFilenameEditTest();
std::unique_ptr<QObject> MakeWindowTest();
std::unique_ptr<QObject> MakeOperationTest();

namespace {

struct TTestClass {
    const char* Name;
    std::unique_ptr<QObject> (*Make)();
};

const TTestClass TestClasses[] = {
    {"Rules", MakeRulesTest},
    {"Boxes", MakeBoxesTest},
    {"FilenameEdit", MakeFilenameEditTest},
    {"Window", MakeWindowTest},
    {"Operation", MakeOperationTest},
};

} // namespace

int main(int argc, char** argv)
{
    // The program's own application object, so that exceptions leaving an
    // event handler reach the error box as they do in the program.
    TApplication Application(argc, argv);
    const char* Only = nullptr;
    std::vector<char*> Arguments(argv, argv + argc);
    if (Arguments.size() > 1 && Arguments[1][0] != '-') {
        Only = Arguments[1];
        Arguments.erase(Arguments.begin() + 1);
    }
    int Failed = 0;
    bool Ran = false;
    for (const TTestClass& Class : TestClasses) {
        if (Only && std::strcmp(Only, Class.Name) != 0)
            continue;
        Ran = true;
        const std::unique_ptr<QObject> Test = Class.Make();
        Failed += QTest::qExec(Test.get(), static_cast<int>(Arguments.size()), Arguments.data());
    }
    if (!Ran) {
        qCritical("no test class named %s", Only);
        return 2;
    }
    return Failed == 0 ? 0 : 1;
}
