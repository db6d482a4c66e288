// A project's state pack as a user meets it: the rib example solved, saved
// and opened again by command.  In a pack of the current format a record is
// taken only with its check present and holding; a damaged record whose
// check was removed, renamed, given another id or zeroed with the sector
// around it gives no modes, which the next update computes again.  A pack
// of an older program, without checks, is read as before where its values
// are in range: a finite effective index no larger than the guide's largest
// index, at a finite, positive wavelength.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrproject.h"

namespace fs = std::filesystem;

namespace {

const char* const kEv = "app.subnodes[1].subnodes[1].evlist";

// One record of a pack: where it starts and ends, its owner, id and body.
struct PackRecord {
    size_t at, end, bodyAt;
    std::string owner, id;
};

std::vector<PackRecord> Records(const std::string& p)
{
    std::vector<PackRecord> out;
    size_t at = 0;
    auto word = [&](size_t q) {
        uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(p[q + size_t(b)]);
        return size_t(v);
    };
    while (at + 13 + 12 <= p.size() && p.compare(at, 13, "FILENAME_VER2") == 0) {
        PackRecord r;
        r.at = at;
        size_t q = at + 13;
        const size_t n = word(q);
        r.owner = p.substr(q + 4, n);
        q += 4 + n;
        const size_t m = word(q);
        r.id = p.substr(q + 4, m);
        q += 4 + m;
        const size_t size = word(q);
        r.bodyAt = q + 4;
        r.end = r.bodyAt + size;
        out.push_back(r);
        at = r.end;
    }
    return out;
}

std::string Slurp(const fs::path& f)
{
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StatePackChecks : public ribtest::ScratchProjectTest {
protected:
    void SetUp() override { OpenRibCopy("packchecks"); }
    int NModes() { return std::atoi(Do(std::string(kEv) + ".nevals()").c_str()); }
    std::complex<double> Neff(int i)
    {
        return ribtest::ParseValue(Do(std::string(kEv) + ".list[" + std::to_string(i) + "].neff()"));
    }
    // The project opened again with this pack beside it.
    void Reopen(const std::string& pack)
    {
        Do("app.closeall()");
        std::ofstream(packPath, std::ios::binary | std::ios::trunc) << pack;
        Do("app.openproject(\"" + projectFile.string() + "\")");
    }

    fs::path packPath;
};

TEST_F(StatePackChecks, RecordsWithoutTheirCheckAreNotTaken)
{
    // The effective-index solver: two modes in a moment.
    Do(std::string(kEv) + ".svp.solvid = 6");
    Do(std::string(kEv) + ".svp.buff=\"\"");
    Do(std::string(kEv) + ".mlp.maxnmodes = 2");
    Do(std::string(kEv) + ".update()");
    const int n = NModes();
    ASSERT_GE(n, 1);
    const std::complex<double> neff = Neff(1);
    ASSERT_GT(neff.real(), 1.444);
    ASSERT_LT(neff.real(), 3.48);
    Do("app.subnodes[1].savetofile(\"" + projectFile.string() + "\")");
    packPath = getCacheFileName(ZRString(projectFile.c_str())).Chars();
    const std::string good = Slurp(packPath);
    const std::vector<PackRecord> recs = Records(good);
    // The mode list: the largest record, followed by its check.
    size_t list = recs.size();
    for (size_t k = 0; k < recs.size(); ++k)
        if (recs[k].owner[0] != '<' &&
            (list == recs.size() || recs[k].end - recs[k].at > recs[list].end - recs[list].at))
            list = k;
    ASSERT_LT(list + 1, recs.size());
    const PackRecord& modes = recs[list];
    const PackRecord& check = recs[list + 1];
    ASSERT_EQ(check.owner, "<record check>");
    ASSERT_EQ(check.id, "crc32");
    // One byte of mode 1's wavelength, the first double after its mark.
    const size_t mark = good.find("++++", modes.bodyAt);
    ASSERT_LT(mark, modes.end);
    std::string changed = good;
    changed[mark + 4 + 5] = char(changed[mark + 4 + 5] ^ 0x10);

    // The pack as saved gives the modes back.
    Reopen(good);
    ASSERT_EQ(NModes(), n);
    EXPECT_EQ(Neff(1), neff);

    std::string removed = changed;
    removed.erase(check.at, check.end - check.at);
    std::string renamed = changed;
    renamed[check.at + 13 + 4 + 8] ^= 0x01;  // "<record check>" -> "<record dheck>"
    std::string otherId = changed;
    otherId[check.bodyAt - 4 - 5] = 'd';  // "crc32" -> "drc32"
    std::string zeroed = changed;
    const size_t sector = (check.bodyAt / 512) * 512;
    std::memset(&zeroed[sector], 0, std::min<size_t>(512, zeroed.size() - sector));
    std::string failing = changed;  // the check present, not holding
    struct Case {
        const char* what;
        std::string pack;
    } cases[] = {
        {"the check removed", removed},          {"the check's owner renamed by one byte", renamed},
        {"the check given another id", otherId}, {"the check zeroed with its sector", zeroed},
        {"the check failing", failing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen(c.pack);
        EXPECT_EQ(NModes(), 0);  // nothing taken from the damaged record
        Do(std::string(kEv) + ".update()");
        ASSERT_EQ(NModes(), n);
        EXPECT_NEAR(Neff(1).real(), neff.real(), 1e-12);
    }

    // An older pack has no checks at all: taken as it is where its values
    // are finite, refused where they are not.
    std::string older;
    for (const PackRecord& r : recs)
        if (r.owner != "<record check>") older += good.substr(r.at, r.end - r.at);
    Reopen(older);
    ASSERT_EQ(NModes(), n);
    EXPECT_EQ(Neff(1), neff);
    size_t olderList = std::string::npos;
    for (const PackRecord& r : Records(older))
        if (r.id == modes.id) olderList = r.bodyAt;
    ASSERT_NE(olderList, std::string::npos);
    const size_t olderMark = older.find("++++", olderList);
    ASSERT_NE(olderMark, std::string::npos);
    // Mode 1's record: its wavelength right after the mark, its eigenvalue
    // (beta squared, real part) behind the solver text and the mode data.
    uint32_t textLen = 0;
    std::memcpy(&textLen, &older[olderMark + 32], 4);
    const size_t betaAt = olderMark + 165 + textLen;
    double lambda = 0, beta2 = 0;
    std::memcpy(&lambda, &older[olderMark + 4], 8);
    std::memcpy(&beta2, &older[betaAt], 8);
    const double k0 = 2 * M_PI / lambda;
    ASSERT_NEAR(std::sqrt(beta2) / k0, neff.real(), 1e-9) << "the record's layout";
    struct Older {
        const char* what;
        size_t at;
        double value;
        bool taken;
    } olderCases[] = {
        {"wavelength NaN", olderMark + 4, std::numeric_limits<double>::quiet_NaN(), false},
        {"wavelength 0", olderMark + 4, 0.0, false},
        {"n_eff 8.7e38", betaAt, std::pow(8.7e38 * k0, 2), false},
        {"n_eff 3.6, above the silicon's 3.48", betaAt, std::pow(3.6 * k0, 2), false},
        {"n_eff 3.0, in range", betaAt, std::pow(3.0 * k0, 2), true},
    };
    for (const Older& c : olderCases) {
        SCOPED_TRACE(c.what);
        std::string bytes = older;
        std::memcpy(&bytes[c.at], &c.value, 8);
        Reopen(bytes);
        if (c.taken) {
            ASSERT_EQ(NModes(), n);
            EXPECT_NEAR(Neff(1).real(), 3.0, 1e-12);
        } else {
            EXPECT_EQ(NModes(), 0);
        }
    }
}

}  // namespace
