/*
 * Tests how the surface manager shares, caches and evicts decoded images, using a fake loader that
 * decodes each known name into a grey square of fixed side. A grey pixel is one byte, so each
 * image costs side × side bytes, and the decode counts show whether a load was served from memory.
 * An image is active while any reference is held, moves to the cache when its last reference is
 * released, and leaves the cache through eviction, Uncache or ClearCache. The resident total
 * counts active and cached images together. The lease tests check that references balance, and the
 * last two tests check the text reports and the cache limit formula.
 */
#include "GRAPHICS/SurfaceManager.h"

#include "GRAPHICS/GraphicLoaders.h"
#include "GRAPHICS/SurfaceFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace vordane {
namespace {

// Images by name with their side length; counts decodes.
class CCountingLoaders : public CGraphicLoaders {
public:
    // Returning true for a name that is not in the table is how a failed decode is simulated; the
    // manager then hands out nullptr. Only successful decodes are counted.
    bool Load(ISurface& surface, const std::string& name) override {
        auto it = sides.find(name);
        if (it == sides.end()) {
            return true;
        }
        ++decodes[name];
        return surface.Init(it->second, it->second, kFormatGrey, 0); // side x side bytes
    }
    std::map<std::string, int> sides;
    std::map<std::string, int> decodes;
};

// Members are destroyed in reverse order, so the manager goes before the factory and loaders it
// was built from.
struct ManagerFixture {
    explicit ManagerFixture(uint64_t limit) {
        // The four images cost 100, 400, 900 and 1600 bytes.
        loaders.sides = {{"a", 10}, {"b", 20}, {"c", 30}, {"d", 40}};
        manager = std::make_shared<CSurfaceManager>(factory, loaders, limit);
    }
    CSurfaceFactory factory;
    CCountingLoaders loaders;
    std::shared_ptr<CSurfaceManager> manager;
};

// Two loads share one decoded surface with a reference count of 2. Only the second release moves
// it to the cache, and its 100 bytes stay counted as resident.
TEST(SurfaceManagerTest, SameImageIsSharedAndNeedsEveryRelease) {
    ManagerFixture f(1 << 20);
    auto first = f.manager->Load("a");
    auto second = f.manager->Load("a");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(f.loaders.decodes["a"], 1);
    EXPECT_EQ(f.manager->GetReferenceCount(first.get()), 2u);
    f.manager->Release(first.get());
    EXPECT_TRUE(f.manager->GetCacheMap().empty());
    EXPECT_EQ(f.manager->GetActiveMap().count("a"), 1u);
    f.manager->Release(first.get());
    EXPECT_EQ(f.manager->GetCacheMap().count("a"), 1u);
    EXPECT_TRUE(f.manager->GetActiveMap().empty());
    EXPECT_EQ(f.manager->GetResidentBytes(), 100u);
}

// With a limit of 0, even a 100-byte image does not fit, so it is dropped on release and a later
// load has to decode it again.
TEST(SurfaceManagerTest, LimitZeroKeepsNothing) {
    ManagerFixture f(0);
    auto a = f.manager->Load("a");
    EXPECT_EQ(f.manager->GetResidentBytes(), 100u);
    f.manager->Release(a.get());
    EXPECT_TRUE(f.manager->GetCacheMap().empty());
    EXPECT_EQ(f.manager->GetResidentBytes(), 0u);
    f.manager->Load("a");
    EXPECT_EQ(f.loaders.decodes["a"], 2);
}

// A cache hit moves the image back to the active map without another decode and without counting
// its bytes a second time.
TEST(SurfaceManagerTest, CacheHitDoesNotDecodeAndKeepsTheTotal) {
    ManagerFixture f(1 << 20);
    auto a = f.manager->Load("a");
    f.manager->Release(a.get());
    const uint64_t total = f.manager->GetResidentBytes();
    auto again = f.manager->Load("a");
    EXPECT_EQ(again, a);
    EXPECT_EQ(f.loaders.decodes["a"], 1);
    EXPECT_EQ(f.manager->GetResidentBytes(), total);
    EXPECT_TRUE(f.manager->GetCacheMap().empty());
    EXPECT_EQ(f.manager->GetReferenceCount(a.get()), 1u);
}

TEST(SurfaceManagerTest, EvictionIsOldestReleasedFirst) {
    // a=100, b=400, c=900, d=1600 bytes; limit 1500.
    ManagerFixture f(1500);
    auto a = f.manager->Load("a");
    auto b = f.manager->Load("b");
    auto c = f.manager->Load("c");
    // The order of release, not the order of load, sets the eviction order here: b, then a, then
    // c.
    f.manager->Release(b.get()); // released first: oldest
    f.manager->Release(a.get());
    f.manager->Release(c.get());
    EXPECT_EQ(f.manager->GetResidentBytes(), 1400u);
    // Loading d runs Evict first (1400 <= 1500: nothing goes), then counts d: 3000.
    auto d = f.manager->Load("d");
    EXPECT_EQ(f.manager->GetCacheMap().size(), 3u);
    EXPECT_EQ(f.manager->GetResidentBytes(), 3000u);
    // Over the limit now: d is dropped when released, and the next load evicts oldest first.
    f.manager->Release(d.get());
    EXPECT_EQ(f.manager->GetResidentBytes(), 1400u);
    f.manager->Load("d"); // 1400 + 1600
    f.manager->Evict();   // drops b (400) then a (100), then c (900) to get to 1600... until <= 1500
    EXPECT_EQ(f.manager->GetCacheMap().count("b"), 0u);
    EXPECT_EQ(f.manager->GetCacheMap().count("a"), 0u);
    EXPECT_EQ(f.manager->GetCacheMap().count("c"), 0u);
    // Only d is left, and it is active, so eviction cannot go below 1600 even though that is above
    // the limit.
    EXPECT_EQ(f.manager->GetResidentBytes(), 1600u);
}

TEST(SurfaceManagerTest, EvictStopsAsSoonAsTheTotalFits) {
    ManagerFixture f(1000);
    // Each image is released as soon as it is loaded, so the limit alone decides which of them
    // stay cached.
    for (const char* n : {"a", "b", "c"}) {
        f.manager->Release(f.manager->Load(n).get());
    }
    // 1400 > 1000 when c was released, so c was not kept.
    EXPECT_EQ(f.manager->GetCacheMap().size(), 2u);
    EXPECT_EQ(f.manager->GetResidentBytes(), 500u);
    auto d = f.manager->Load("d"); // Evict (500 fits), then 2100
    f.manager->Evict();            // a (oldest) goes: 2000; b: 1600; still above, cache empty
    EXPECT_TRUE(f.manager->GetCacheMap().empty());
    EXPECT_EQ(f.manager->GetResidentBytes(), 1600u);
}

// Uncache of an unknown name changes nothing. ClearCache removes the 1400 cached bytes but leaves
// the 1600 of active d.
TEST(SurfaceManagerTest, UncacheAndClearCacheFixTheTotals) {
    ManagerFixture f(1 << 20);
    for (const char* n : {"a", "b", "c"}) {
        f.manager->Release(f.manager->Load(n).get());
    }
    auto d = f.manager->Load("d");
    EXPECT_EQ(f.manager->GetResidentBytes(), 3000u);
    f.manager->Uncache("b");
    f.manager->Uncache("nothing");
    EXPECT_EQ(f.manager->GetResidentBytes(), 2600u);
    f.manager->ClearCache();
    EXPECT_TRUE(f.manager->GetCacheMap().empty());
    EXPECT_EQ(f.manager->GetResidentBytes(), 1600u);
    EXPECT_EQ(f.manager->GetActiveMap().count("d"), 1u);
}

// A release of a surface that the manager never handed out, or of null, must not change any map or
// the total.
TEST(SurfaceManagerTest, UnknownReleaseAndFailedLoadRecordNothing) {
    ManagerFixture f(1 << 20);
    CSurface stranger;
    f.manager->Release(&stranger);
    f.manager->Release(nullptr);
    EXPECT_EQ(f.manager->Load("missing"), nullptr);
    EXPECT_TRUE(f.manager->GetActiveMap().empty());
    EXPECT_TRUE(f.manager->GetCacheMap().empty());
    EXPECT_EQ(f.manager->GetResidentBytes(), 0u);
}

// Names are compared byte for byte, with no case folding and no extension stripping, so these
// three names are three separate images.
TEST(SurfaceManagerTest, KeysAreExactNameBytes) {
    ManagerFixture f(1 << 20);
    f.loaders.sides = {{"bg", 1}, {"bg.png", 1}, {"BG.png", 1}};
    auto x = f.manager->Load("bg");
    auto y = f.manager->Load("bg.png");
    auto z = f.manager->Load("BG.png");
    EXPECT_NE(x, y);
    EXPECT_NE(y, z);
    EXPECT_EQ(f.manager->GetActiveMap().size(), 3u);
}

// Random sequences of leases, copies by move and early resets: once every lease is gone nothing is
// active, and the resident total is exactly what the cache holds.
TEST(SurfaceManagerTest, LeasesBalanceAfterAnySequence) {
    // The fixed seed makes every run replay the same sequence of operations.
    std::mt19937 random(99);
    // The three limits cover keeping nothing, keeping some (a and b together take 500, but c alone
    // takes 900) and keeping everything.
    for (uint64_t limit : {uint64_t{0}, uint64_t{700}, uint64_t{1} << 20}) {
        ManagerFixture f(limit);
        const char* names[] = {"a", "b", "c", "d", "missing"};
        std::vector<CSurfaceLease> leases;
        for (int step = 0; step < 2000; ++step) {
            // Operations 0 and 1 take a new lease, 2 destroys a lease, and 3 moves a lease out and
            // resets it. An empty vector always leads to a new lease.
            int op = static_cast<int>(random() % 4);
            if (op <= 1 || leases.empty()) {
                // The name "missing" gives an empty lease, which is not stored.
                CSurfaceLease lease = f.manager->Lease(names[random() % 5]);
                if (lease) {
                    leases.push_back(std::move(lease));
                }
            } else if (op == 2) {
                leases.erase(leases.begin() + static_cast<long>(random() % leases.size()));
            } else {
                // The moved-from lease stays in the vector, so the erase and clear calls later
                // also destroy moved-from leases, and the final balance has to hold anyway.
                CSurfaceLease moved = std::move(leases[random() % leases.size()]);
                moved.Reset();
            }
        }
        leases.clear();
        EXPECT_TRUE(f.manager->GetActiveMap().empty()) << limit;
        uint64_t cached = 0;
        for (const auto& [name, surface] : f.manager->GetCacheMap()) {
            cached += surface->GetByteSize();
            EXPECT_EQ(f.manager->GetReferenceCount(surface.get()), 0u);
        }
        EXPECT_EQ(f.manager->GetResidentBytes(), cached) << limit;
        // Images are kept only while the total fits, so what is kept never exceeds the limit.
        EXPECT_LE(cached, limit) << limit;
    }
}

// The lease still reaches its surface after the fixture and its manager are destroyed, and Reset
// then empties it.
TEST(SurfaceManagerTest, LeaseOutlivingTheManagerIsHarmless) {
    CSurfaceLease lease;
    {
        ManagerFixture f(1 << 20);
        lease = f.manager->Lease("a");
        ASSERT_TRUE(lease);
    }
    EXPECT_EQ(lease->GetWidth(), 10);
    lease.Reset();
    EXPECT_FALSE(lease);
}

// The name contains printf conversions and must come out as literal text. The report sizes are in
// MiB: 1024 × 1024 grey bytes give 1.000000, and a's 100 bytes give 100 / 1048576, which is about
// 0.000095.
TEST(SurfaceManagerTest, MemoryReportListsNamesAsData) {
    ManagerFixture f(4 << 20);
    f.loaders.sides["%s%n"] = 1024; // 1 MiB
    auto a = f.manager->Load("%s%n");
    f.manager->Release(f.manager->Load("a").get());
    EXPECT_EQ(f.manager->ActiveReport(), "Active(1.000000MB): %s%n, ");
    EXPECT_EQ(f.manager->CacheReport(), "Cache (0.000095MB): a, ");
}

struct LimitRow {
    const char* name;
    uint64_t physical;
    std::optional<std::string> cgroup;
    uint64_t ceiling;
    uint64_t expected;
};

// The expected limit is half of the smaller of physical memory and a numeric cgroup value,
// optionally capped by a non-zero ceiling. For example, a cgroup value of 2 GiB against 16 GiB of
// memory gives 1 GiB. "max", a trailing newline or a non-numeric value leaves physical memory in
// charge.
TEST(SurfaceManagerTest, CacheLimitTable) {
    const uint64_t GiB = 1ull << 30, MiB = 1ull << 20;
    const LimitRow rows[] = {
        {"HalfOfMemory", 16 * GiB, std::string("max\n"), 0, 8 * GiB},
        {"WholeMiBHalved", 3 * MiB + 5, std::nullopt, 0, 1 * MiB},
        {"CgroupIsSmaller", 16 * GiB, std::string("2147483648\n"), 0, 1 * GiB},
        {"CgroupIsLarger", 2 * GiB, std::string("9223372036854771712"), 0, 1 * GiB},
        {"Ceiling", 16 * GiB, std::string("max"), 256 * MiB, 256 * MiB},
        {"UnreadableQuery", 0, std::nullopt, 0, 0},
        {"GarbageCgroupIgnored", 4 * GiB, std::string("lots"), 0, 2 * GiB},
    };
    // In the WholeMiBHalved row, (3 MiB + 5) / 2 is 1.5 MiB plus 2 bytes, and the expected value
    // is 1 MiB, so the result is rounded down to a whole MiB.
    for (const LimitRow& row : rows) {
        EXPECT_EQ(ImageCacheLimit(row.physical, row.cgroup, row.ceiling), row.expected) << row.name;
    }
}

} // namespace
} // namespace vordane
