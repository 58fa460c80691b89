#pragma once
// Damage as memory cards and cameras leave it in a recording's media data: another file's bytes
// left in the card's free space, bytes that look like NAL units, erased flash (0xFF) and holes
// of zeros, a box header a muxer left behind. The same damage gives the same bytes in every run,
// so a failure shows again.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

constexpr std::int64_t kKiB = 1 << 10;
constexpr std::int64_t kMiB = 1 << 20;

enum class DamageKind {
    None,
    Random,    // bytes of no structure
    UnitLike,  // start codes, length words and delimiters with plausible NAL header bytes, in random bytes
    Run,       // one byte value over and over
    // Random bytes holding one false unit: a length word and the first bytes of the recording's
    // unit behind the damage (a header that parses), as another file's bytes hold one by chance.
    FalseUnit,
    // Junk that confirms itself: short units (length words below 64) back to back, each opening
    // with the first bytes of a real slice of the recording behind the damage, so that their
    // headers parse against the reference's parameter sets, and random bytes behind them.
    ShortUnits,
    BoxHeader,  // a box's size word and type, the size claiming `claims` bytes
};

// Where a false unit's length word points.
enum class FalseReach {
    PastTheEnd,   // past the end of the file: it reads as the unit the file cuts off
    IntoDamage,   // into the damage, far from its end
    IntoStream,   // over the end of the damage, into the pictures behind it
};

struct Damage {
    DamageKind kind = DamageKind::None;
    std::int64_t bytes = 0;
    std::uint8_t value = 0;  // of a run
    FalseReach reach = FalseReach::PastTheEnd;
    std::string box{};         // the type of a box header
    std::int64_t claims = 0;   // the size a box header claims
};

// What damage borrows from the recording around it.
struct Surroundings {
    std::string unitBehind;               // the unit behind the damage, from its NAL header on
    std::vector<std::string> sliceHeads;  // the first bytes of the picture slices behind it
    std::int64_t after = 0;               // bytes of the file behind it
};

Damage randomBytes(std::int64_t bytes);
Damage unitLikeBytes(std::int64_t bytes);
Damage runOf(std::uint8_t value, std::int64_t bytes);
Damage falseUnit(FalseReach reach, std::int64_t bytes);
Damage shortUnits(std::int64_t bytes);
Damage boxHeader(const std::string& type, std::int64_t claims);

// `bytes` random bytes, the same in every run (another file's bytes, held in memory).
std::string randomContent(std::int64_t bytes);

// The bytes of `damage`, in memory.
std::string damageBytes(const Damage& damage, const Surroundings& around);

// A short name of the damage for test names: "random_300k", "ff_2m", "unitlike_64k", "free_box_1m".
std::string damageName(const Damage& damage);

// Writes the first `keep` bytes of `source` to `target` with `damage` put in at `at` (at most
// `keep`); a long run is written without holding it in memory. `sliceHeads`: what short units
// borrow. False when a file fails.
bool writeDamagedCopy(const std::string& source, std::int64_t keep, std::int64_t at, const Damage& damage,
                      const std::string& target, const std::vector<std::string>& sliceHeads = {});

}  // namespace testsupport
