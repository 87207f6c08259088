#include "core/key_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/job_state.h"
#include "core/key_selection.h"

namespace tandrix {
namespace {

struct Record : JobState, KeySelection {};

// The job and keys/ are keyed with the same text: a key too long for keySpec is cut for both,
// and the kind goes to the job whole.
TEST(KeySourceTest, TheJobTakesTheKeyAsKeySpecHoldsIt) {
    struct Case {
        const char* what;
        KeySource source;
        bool fits;
        std::string kept;
        bool readsFile;
    };
    const std::string longPath = "/" + std::string(700, 'k');
    const Case cases[] = {
        {"key file", KeySource::File("/keys/pad.bin"), true, "/keys/pad.bin", true},
        {"ring entry", KeySource::RingEntry("/media/r/k1"), true, "/media/r/k1", true},
        {"key string", KeySource::String("horse"), true, "horse", false},
        {"path longer than keySpec holds", KeySource::File(longPath), false,
         longPath.substr(0, PathText::kCapacity), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto record = std::make_unique<Record>();
        record->keySource = kKeySourceDrive;
        EXPECT_EQ(UseKeySource(*record, *record, c.source), c.fits);
        EXPECT_EQ(record->keySpec.View(), c.kept);
        EXPECT_EQ(std::string_view(record->key.spec), c.kept);
        EXPECT_EQ(record->key.kind, c.source.kind);
        EXPECT_EQ(record->key.ReadsFile(), c.readsFile);
        EXPECT_EQ(record->keySource, kKeySourceDrive);  // the window's control stays
    }
}

TEST(KeySourceTest, AFreshJobIsKeyedWithAnEmptyString) {
    const auto record = std::make_unique<Record>();
    EXPECT_FALSE(record->key.ReadsFile());
    EXPECT_TRUE(record->key.spec.empty());
}

}  // namespace
}  // namespace tandrix
