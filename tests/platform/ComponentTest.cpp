#include "platform/Component.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A component that notes its destruction in a shared log.
class TLogged : public TComponent {
public:
    TLogged(TComponent* AOwner, std::string name, std::vector<std::string>& log)
        : TComponent(AOwner), FName(std::move(name)), FLog(log) {}
    ~TLogged() override { FLog.push_back(FName); }

private:
    std::string FName;
    std::vector<std::string>& FLog;
};

TEST(Component, OwnerDestroysOwnedInReverseOrderOfCreation) {
    std::vector<std::string> log;
    auto* owner = new TLogged(nullptr, "owner", log);
    auto* a = new TLogged(owner, "a", log);
    new TLogged(owner, "b", log);
    new TLogged(a, "a.1", log);
    new TLogged(owner, "c", log);
    EXPECT_EQ(owner->ComponentCount(), 3u);
    EXPECT_EQ(a->Owner(), owner);
    EXPECT_EQ(owner->Owner(), nullptr);
    delete owner;
    // The owner's own destructor body runs first, then its components go,
    // last created first, each with what it owns.
    const std::vector<std::string> expected{"owner", "c", "b", "a", "a.1"};
    EXPECT_EQ(log, expected);
}

TEST(Component, ComponentDestroyedFirstLeavesItsOwner) {
    std::vector<std::string> log;
    auto* owner = new TLogged(nullptr, "owner", log);
    auto* a = new TLogged(owner, "a", log);
    auto* b = new TLogged(owner, "b", log);
    delete a;
    EXPECT_EQ(owner->ComponentCount(), 1u);
    delete owner; // must not destroy a again (the sanitizer build sees a double delete)
    const std::vector<std::string> expected{"a", "owner", "b"};
    EXPECT_EQ(log, expected);
    (void)b;
}

// A component that destroys a sibling while it is itself being destroyed.
class TSiblingKiller : public TComponent {
public:
    TSiblingKiller(TComponent* AOwner, TComponent*& sibling) : TComponent(AOwner), FSibling(sibling) {}
    ~TSiblingKiller() override {
        delete FSibling;
        FSibling = nullptr;
    }

private:
    TComponent*& FSibling;
};

TEST(Component, DestroyingASiblingDuringTeardownIsSafe) {
    std::vector<std::string> log;
    auto* owner = new TComponent(nullptr);
    TComponent* first = new TLogged(owner, "first", log);
    new TSiblingKiller(owner, first);
    delete owner;
    const std::vector<std::string> expected{"first"};
    EXPECT_EQ(log, expected);
}

} // namespace
