#pragma once
// Helpers of the platform tests: a per-test folder that is removed afterwards,
// whole-file reads and writes that bypass the layer under test, and a child
// process for cases that change process-wide limits or identity.

#include <functional>
#include <string>

#include <gtest/gtest.h>

class TTestDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // The full name of `leaf` inside the test's folder.
    std::string Path(const std::string& leaf) const { return FDir + "/" + leaf; }
    const std::string& Dir() const { return FDir; }

private:
    std::string FDir;
};

void WriteWholeFile(const std::string& name, const std::string& content);
std::string ReadWholeFile(const std::string& name);
bool PathExists(const std::string& name);

// Number of descriptors this process holds open.
int OpenDescriptorCount();

// Runs `body` in a forked child and returns the text it returned (or
// "child died" when it did not exit normally). For cases that change the
// process's identity or limits, which must not leak into other tests.
std::string RunInChild(const std::function<std::string()>& body);
