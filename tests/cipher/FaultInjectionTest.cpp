// Every file operation of a whole Encrypt and Decrypt, failed in turn: the
// error leaves with its own message, the user's files hold their old bytes
// (or, only once the final rename has happened, the complete result), no
// temporary file remains and no descriptor stays open.

#include "ClockGuard.h"
#include "FileFixture.h"

#include "cipher/CryptLib.h"
#include "cipher/FileOperation.h"
#include "cipher/Settings.h"
#include "platform/FileFaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>

namespace {

using namespace files_test;

// One run's direction, and whether Infile and Outfile name the same file.
struct TScenario {
    const char* Name;
    bool Encrypt;
    bool InPlace;
};

// All four combinations of direction and in-place, each swept through every fault below.
const TScenario Scenarios[] = {
    {"encrypt in place", true, true},
    {"decrypt in place", false, true},
    {"encrypt, separate names", true, false},
    {"decrypt, separate names", false, false},
};

// Lets gtest print the scenario by name in failure messages.
void PrintTo(const TScenario& s, std::ostream* os) {
    *os << s.Name;
}

// The errno injected into a file operation and the exact message the operation must report for it.
struct TFault {
    int Errno;
    const char* Message;
};

const TFault Faults[] = {
    {EIO, "I/O error 5"},
    {ENOSPC, "Disk full"},
    {EACCES, "File access denied"},
};

// A fixed time of day, so the salt drawn from the clock is the same in every run. The faultless
// result can then be compared byte for byte with each faulted run.
const TTimeOfDay FixedTime{9, 30, 15, 250};

// The result of one faulted run: which operation failed, whether an exception came out, and
// whether the final name holds the complete result.
struct TOutcome {
    long K;
    bool Threw;
    bool New; // the final name holds the complete result
};

class FaultInjection : public ::testing::TestWithParam<TScenario> {
protected:
    void TearDown() override { ClearFileFaults(); }

    // The same password, keys and flags on every call. Runs with and without faults therefore
    // produce identical output.
    std::unique_ptr<TCryptLib> MakeLib() const {
        auto lib = std::make_unique<TCryptLib>(nullptr);
        lib->SetPassword("fault");
        lib->SetAddKey(WindowAddKey);
        lib->SetMultKey(WindowMultKey);
        lib->SetCompression(true);
        lib->SetTerminateFiles(true);
        return lib;
    }

    // Lays out the folder as the operation expects to find it.
    void Lay(const TTempDir& dir, const Bytes& input) const {
        // The source gets mode 0640. With separate names, an existing "out" holds OldOut, which a
        // failed run must leave in place.
        WriteBytes(dir / "f", input, 0640);
        if (!GetParam().InPlace) {
            WriteBytes(dir / "out", OldOut, 0644);
        }
    }

    void RunOperation(TCryptLib& lib, const TTempDir& dir) const {
        lib.SetInfile(dir / "f");
        lib.SetOutfile(GetParam().InPlace ? dir / "f" : dir / "out");
        if (GetParam().Encrypt) {
            lib.Encrypt();
        } else {
            lib.Decrypt();
        }
    }

    // 123 bytes of seed-99 data: the old content of the separate Outfile.
    const Bytes OldOut = TestData(123, 99);
};

TEST_P(FaultInjection, EveryFailedFileOperationLeavesTheOldFilesOrTheCompleteResult) {
    const TScenario& s = GetParam();
    TFixedClock clock(FixedTime);
    const Bytes plain = TestData(90000, 31);

    // The input and the result, from runs without faults.
    Bytes input = plain;
    // Decrypt scenarios need an encrypted input, which is made here in a folder of its own with no
    // faults armed.
    if (!s.Encrypt) {
        TTempDir dir;
        WriteBytes(dir / "f", plain);
        auto lib = MakeLib();
        lib->SetInfile(dir / "f");
        lib->SetOutfile(dir / "f");
        lib->Encrypt();
        input = ReadBytes(dir / "f");
    }
    Bytes result;
    long operations = 0;
    {
        TTempDir dir;
        Lay(dir, input);
        auto lib = MakeLib();
        // A faultless run. FileOperationCount after it gives the number of operations to fail in
        // turn, and the result is the reference for isNew.
        ClearFileFaults();
        RunOperation(*lib, dir);
        operations = FileOperationCount();
        result = ReadBytes(s.InPlace ? dir / "f" : dir / "out");
    }
    // Fewer than 11 counted operations would mean the counter missed most of the operation.
    ASSERT_GT(operations, 10);
    const std::string finalName = s.InPlace ? "f" : "out";
    const Bytes& oldFinal = s.InPlace ? input : OldOut;
    const std::set<std::string> names = s.InPlace ? std::set<std::string>{"f"} : std::set<std::string>{"f", "out"};

    for (const TFault& fault : Faults) {
        std::vector<TOutcome> outcomes;
        // Each operation k fails once in turn. k = operations + 1 lies past the last operation, so
        // that run must succeed.
        for (long k = 1; k <= operations + 1; ++k) {
            SCOPED_TRACE(std::string(fault.Message) + ", operation " + std::to_string(k) + " of " +
                         std::to_string(operations));
            TTempDir dir;
            Lay(dir, input);
            auto lib = MakeLib();
            // The descriptor count is taken before the run, so a descriptor left open by the
            // failed run shows up as a difference.
            const long descriptors = OpenDescriptorCount();
            std::optional<std::string> message;
            FailFileOperation(k, fault.Errno);
            try {
                RunOperation(*lib, dir);
            } catch (const Exception& e) {
                message = e.Message();
            }
            // Faults are cleared before the checks, so the test's own reads are not failed.
            ClearFileFaults();

            const Bytes now = ReadBytes(dir / finalName);
            const bool isNew = now == result;
            // Without the result, the final name must hold exactly its old content.
            // FirstDifference returns -1 only when the two blocks are equal.
            if (!isNew) {
                EXPECT_EQ(FirstDifference(now, oldFinal), -1) << "neither the old content nor the result";
            }
            if (!s.InPlace) {
                EXPECT_EQ(ReadBytes(dir / "f"), input) << "the source changed";
            }
            // Only the user's names remain: no temporary file survives the failure.
            EXPECT_EQ(Listing(dir.Path()), names);
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            if (message) {
                EXPECT_EQ(*message, fault.Message);
            } else {
                EXPECT_TRUE(isNew) << "reported success without the result";
            }
            outcomes.push_back({k, message.has_value(), isNew});
        }

        // The result appears only with the final rename: once one failure
        // has left it in place, every later one does too, and only the few
        // steps after the rename can fail that way.
        SCOPED_TRACE(fault.Message);
        // The first run that failed yet left the result marks the first operation after the final
        // rename.
        const auto firstNew = std::find_if(outcomes.begin(), outcomes.end(),
                                           [](const TOutcome& o) { return o.Threw && o.New; });
        ASSERT_NE(firstNew, outcomes.end()) << "no failure after the rename was reported";
        long afterRename = 0;
        // Every later failure must also leave the result. The count of failures after the rename
        // is bounded by 8.
        for (auto o = firstNew; o != outcomes.end(); ++o) {
            EXPECT_TRUE(o->New) << "operation " << o->K << " failed after the rename but the result is gone";
            afterRename += o->Threw ? 1 : 0;
        }
        EXPECT_LE(afterRename, 8);
        // The run past the counted operations arms a fault that is never reached, so it must not
        // throw.
        EXPECT_FALSE(outcomes.back().Threw) << "one operation more than counted should not fail";
    }
}

// gtest parameter names accept only letters, digits and underscores. For example, "encrypt,
// separate names" becomes "encrypt__separate_names".
std::string ScenarioName(const ::testing::TestParamInfo<TScenario>& scenario) {
    std::string name = scenario.param.Name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, FaultInjection, ::testing::ValuesIn(Scenarios), ScenarioName);

TEST(FaultAfterRename, TheFirstFailureAfterTheRenameStillLeavesTheOldContentWiped) {
    // The first step after the rename flushes the folder; when it fails, the
    // result is in place and the error is reported, but the old content is
    // overwritten all the same.
    TFixedClock clock(FixedTime);
    // 5000 bytes without compression, so the wiped range of the old file is easy to compute with
    // WipedSize.
    const Bytes plain = TestData(5000, 32);
    auto makeLib = [] {
        auto lib = std::make_unique<TCryptLib>(nullptr);
        lib->SetPassword("fault");
        lib->SetCompression(false);
        lib->SetTerminateFiles(true);
        return lib;
    };
    Bytes result;
    {
        TTempDir dir;
        WriteBytes(dir / "f", plain);
        auto lib = makeLib();
        lib->SetInfile(dir / "f");
        lib->SetOutfile(dir / "f");
        lib->Encrypt();
        result = ReadBytes(dir / "f");
    }
    bool found = false;
    // Searches for the first k whose failure reports an error while the result is already in
    // place, which is the step right after the rename.
    for (long k = 1; k < 100 && !found; ++k) {
        TTempDir dir;
        WriteBytes(dir / "f", plain);
        // Opened before the run, this descriptor still reaches the old file's data after the
        // in-place rename has taken away its name.
        const int fd = ::open((dir / "f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        auto lib = makeLib();
        lib->SetInfile(dir / "f");
        lib->SetOutfile(dir / "f");
        FailFileOperation(k, EIO);
        const std::string message = MessageOf([&] { lib->Encrypt(); });
        ClearFileFaults();
        if (message != "<none>" && ReadBytes(dir / "f") == result) {
            found = true;
            SCOPED_TRACE("operation " + std::to_string(k));
            EXPECT_EQ(message, "I/O error 5");
            // The old file must hold WipedSize(5000) bytes of the wipe record repeated every
            // WipeRecordSize bytes. It is read through the early descriptor with pread from offset
            // 0.
            Bytes wiped(WipedSize(plain.size()));
            ASSERT_EQ(::pread(fd, wiped.data(), wiped.size(), 0), static_cast<ssize_t>(wiped.size()));
            for (std::size_t i = 0; i < wiped.size(); ++i) {
                ASSERT_EQ(wiped[i], WipeBlock()[i % WipeRecordSize]) << "offset " << i;
            }
            EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"f"});
        }
        ::close(fd);
    }
    EXPECT_TRUE(found);
}

} // namespace
