#include "engine/fit/server/ConsistencyPage.h"
#include "engine/model/StateHandler.h"
#include "tests/fit/FitTestSupport.h"
#include "tests/fit/server/PageFixture.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <future>
#include <locale>
#include <string>
#include <vector>

namespace
{

using Complex = std::complex<double>;
constexpr double kPi = 3.141592653589793;

// One table row of the page, read back from its text.
struct PageRow {
    long height = -1;
    int index = -1;
    bool warning = false;
    std::string file;  // the text before "<br/>d = "
    std::string dText; // the text after "d = ", before "A"
    std::string cls;
    Complex e[3][3];
    Complex kz[4];
};

double NumberAt(const std::string& text, size_t pos)
{
    return std::strtod(text.c_str() + pos, nullptr);
}

std::vector<PageRow> ParseRows(const std::string& page)
{
    std::vector<PageRow> rows;
    const std::string start = "<tr height=\"";
    size_t pos = page.find("<table border=\"0\" frame=\"box\"");
    while (pos != std::string::npos && (pos = page.find(start, pos)) != std::string::npos) {
        const size_t end = page.find("</tr>\n", pos);
        const std::string row = page.substr(pos, end - pos);
        PageRow r;
        r.height = std::strtol(row.c_str() + start.size(), nullptr, 10);
        r.index = int(NumberAt(row, row.find("<td bgcolor=\"#FFFFFF\">") + 22));
        r.warning = row.find("WARNING!") != std::string::npos;
        const size_t d = row.find("<br/>d = ");
        const size_t lineStart = row.rfind('\n', d) + 2; // the line begins with one blank
        r.file = row.substr(lineStart, d - lineStart);
        const size_t dEnd = row.find("A\n", d);
        r.dText = row.substr(d + 9, dEnd - d - 9);
        const size_t clsEnd = row.find('\n', dEnd + 2);
        r.cls = row.substr(dEnd + 2, clsEnd - dEnd - 2);
        size_t m = 0;
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
                m = row.find("<mtd> <mn>", m) + 10;
                const double re = NumberAt(row, m);
                m = row.find("<mo>+</mo><mn>", m) + 14;
                r.e[p][q] = Complex(re, NumberAt(row, m));
            }
        for (int j = 0; j < 4; ++j) {
            const std::string label = "k<sub>z" + std::to_string(j + 1) + "</sub> = ";
            size_t k = row.find(label) + label.size();
            const double re = NumberAt(row, k);
            k = row.find(" + ", k) + 3;
            r.kz[j] = Complex(re, NumberAt(row, k));
        }
        rows.push_back(r);
        pos = end;
    }
    return rows;
}

Schicht<double> Layer(const char* file, double d, double delta, double beta)
{
    Schicht<double> layer;
    layer.layer_db = CString(file);
    layer.d = d;
    layer.delta = delta;
    layer.beta = beta;
    return layer;
}

// Substrate (index 0) under vacuum (index 1) at 708 eV.
CStateHandler TwoLayerState()
{
    CStateHandler state;
    state.lambda = 12398.326 / 708.0;
    state.layers.Add(Layer("Si", 12.37, 2.0e-3, 4.0e-4));
    state.layers.Add(Layer("vacuum", 0.05, 0.0, 0.0));
    return state;
}

double SinTheta(double qz, double energy)
{
    const double k = 2.0 * kPi / (12398.326 / energy);
    return qz / (2.0 * k);
}

std::string Page(CStateHandler& state, double qz)
{
    std::string page;
    BuildConsistencyPage(&state, page, qz);
    return page;
}

TEST(ConsistencyPage, HeadAndFormAreTheFixedXhtmlWithTheFormValues)
{
    CStateHandler state = TwoLayerState();
    state.epsilon = 1e-4;
    const std::string expected =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
        "<head>\n"
        "<title>Consistency check</title>\n"
        "</head>\n"
        "<body>\n"
        "<form action=\"/\" method=\"get\">\n"
        "<table border=\"0\" cellpadding=\"5\" cellspacing=\"0\" bgcolor=\"#E0E0E0\">\n"
        "  <tr>\n"
        "   <td align=\"right\">qz:</td>\n"
        "   <td><input name=\"qz\" type=\"text\" size=\"30\" maxlength=\"30\" "
        "value=\"0.05\"/></td>\n"
        "   </tr>\n"
        "  <tr>\n"
        "   <td align=\"right\">epsilon:</td>\n"
        "   <td><input name=\"epsilon\" type=\"text\" size=\"30\" maxlength=\"30\" "
        "value=\"0.0001\"/></td>\n"
        "   </tr>\n"
        "  <tr>\n"
        "   <td align=\"right\">energy:</td>\n"
        "   <td><input name=\"energy\" type=\"text\" size=\"30\" maxlength=\"30\" "
        "value=\"708\"/></td>\n"
        "   </tr>\n"
        "  <tr>\n"
        "   <td align=\"right\">Submit:</td>\n"
        "   <td><input type=\"submit\" value=\" Update \"/></td>   </tr>\n"
        "</table>\n"
        "</form>\n"
        "<br/><br/>\n"
        "<table border=\"0\" frame=\"box\" style=\"border-spacing:0px\">\n"
        "<tr height=\"0\">\n";
    const std::string page = Page(state, 0.05);
    EXPECT_EQ(page.substr(0, expected.size()), expected);
    const std::string tail = "</tr>\n</table>\n</body>\n</html>\n";
    ASSERT_GE(page.size(), tail.size());
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
}

TEST(ConsistencyPage, TwoLayerIsotropicRowsLastSliceFirstWithVacuumAndSubstrateModes)
{
    CStateHandler state = TwoLayerState();
    const double qz = 0.05;
    const std::vector<PageRow> rows = ParseRows(Page(state, qz));
    ASSERT_EQ(rows.size(), 2u);

    EXPECT_EQ(rows[0].index, 1);
    EXPECT_EQ(rows[0].height, 0); // 0.05 Angstrom: half a tenth
    EXPECT_EQ(rows[0].file, "vacuum");
    EXPECT_EQ(rows[0].cls, "<br/>ISOTROPIC");
    EXPECT_EQ(rows[1].index, 0);
    EXPECT_EQ(rows[1].height, 123); // 12.37 Angstrom
    EXPECT_EQ(rows[1].file, "Si");
    EXPECT_EQ(rows[1].cls, "<br/>ISOTROPIC");

    // Vacuum: kz / k = +-sin theta = +-qz / (2 k), each twice; the roots with the larger real
    // parts come first.
    const double s = SinTheta(qz, 708.0);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(rows[0].kz[j].real(), j < 2 ? s : -s, 1e-9 * s) << j;
        EXPECT_NEAR(rows[0].kz[j].imag(), 0.0, 1e-12) << j;
        EXPECT_FALSE(rows[0].warning);
    }
    // Substrate: n = 1 - delta + i beta, kz / k = +-sqrt(n^2 - cos^2 theta).
    const Complex n(1.0 - 2.0e-3, 4.0e-4);
    const Complex kappa = std::sqrt(n * n - (1.0 - s * s));
    for (int j = 0; j < 4; ++j) {
        const Complex expected = j < 2 ? kappa : -kappa;
        EXPECT_NEAR(std::abs(rows[1].kz[j] - expected), 0.0, 1e-9 * std::abs(kappa)) << j;
    }
    EXPECT_FALSE(rows[1].warning);
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
            const Complex expected = p == q ? n * n : Complex(0.0, 0.0);
            EXPECT_NEAR(std::abs(rows[1].e[p][q] - expected), 0.0, 1e-9) << p << q;
        }
}

TEST(ConsistencyPage, ThicknessSixDigitsInTheFirstRowTenFromTheFirstTensorOn)
{
    CStateHandler state;
    state.lambda = 12398.326 / 708.0;
    state.layers.Add(Layer("sub", 12.3456789012, 1e-3, 1e-4));
    state.layers.Add(Layer("film", 99.99, 1e-3, 1e-4));
    state.layers.Add(Layer("vacuum", 1.23456789012, 0.0, 0.0));
    const std::vector<PageRow> rows = ParseRows(Page(state, 0.05));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].dText, "1.23457");
    EXPECT_EQ(rows[0].height, 12);
    EXPECT_EQ(rows[1].dText, "99.99");
    EXPECT_EQ(rows[1].height, 999);
    EXPECT_EQ(rows[2].dText, "12.3456789");
    EXPECT_EQ(rows[2].height, 123);
}

// Isotropic layers whose modes are +-r: e = r^2 + cos^2 theta. A root with real and imaginary
// parts of opposite sign beyond 1e-8 in their product marks the row.
TEST(ConsistencyPage, WarningWhenARootsPartsHaveOppositeSigns)
{
    struct Case {
        Complex root;
        bool warning;
    };
    const Case cases[] = {
        {{0.1, -0.001}, true}, // product -1e-4
        {{0.1, -1e-8}, false}, // product -1e-9, within the tolerance
        {{0.1, 0.001}, false}, // a decaying mode and its partner: same signs
        {{0.3, -0.02}, true},
    };
    const double qz = 0.05;
    const double s = SinTheta(qz, 708.0);
    for (const Case& c : cases) {
        CStateHandler state = TwoLayerState();
        const Complex n = std::sqrt(c.root * c.root + (1.0 - s * s));
        state.layers[0].delta = 1.0 - n.real();
        state.layers[0].beta = n.imag();
        const std::vector<PageRow> rows = ParseRows(Page(state, qz));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].warning, c.warning) << c.root;
        EXPECT_NEAR(std::abs(rows[1].kz[0] - c.root), 0.0, 1e-8) << c.root;
        EXPECT_FALSE(rows[0].warning);
    }
}

// Polar magnetisation (phi 0): e01 = -Q, e10 = Q with Q = 2 e0 (dbeta + i ddelta), a gyrotropic
// tensor whose class depends on epsilon against |Q|.
TEST(ConsistencyPage, MagneticLayerIsAnisotropicWhenItsOffDiagonalReachesEpsilon)
{
    const double ddelta = 3e-4, dbeta = -1e-4;
    const Complex n(1.0 - 2.0e-3, 4.0e-4);
    const Complex Q = 2.0 * n * n * Complex(dbeta, ddelta);
    struct Case {
        double epsilon;
        const char* cls;
    };
    for (const Case c :
         {Case{0.5 * std::abs(Q), "<br/>ANISOTROPIC"}, Case{2.0 * std::abs(Q), "<br/>ISOTROPIC"}}) {
        CStateHandler state = TwoLayerState();
        state.magnetizationmode = 1;
        state.epsilon = c.epsilon;
        state.layers[0].ddelta = ddelta;
        state.layers[0].dbeta = dbeta;
        const std::vector<PageRow> rows = ParseRows(Page(state, 0.05));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].cls, c.cls);
        EXPECT_NEAR(std::abs(rows[1].e[0][1] + Q), 0.0, 1e-9);
        EXPECT_NEAR(std::abs(rows[1].e[1][0] - Q), 0.0, 1e-9);
    }
}

// Every printed root solves det(e + m m^T - (m . m) I) = 0 for m = (0, cos theta, kz), the wave
// equation itself, also for a tensor with off-diagonal elements in every position.
TEST(ConsistencyPage, EveryRootSolvesTheWaveEquationOfItsTensor)
{
    CStateHandler state = TwoLayerState();
    state.magnetizationmode = 1;
    state.maggamma = 30.0;
    state.magphi = 60.0;
    state.layers[0].ddelta = 2e-3;
    state.layers[0].dbeta = 1e-3;
    const double qz = 0.12;
    const double s = SinTheta(qz, 708.0);
    const double c = std::sqrt(1.0 - s * s);
    const std::vector<PageRow> rows = ParseRows(Page(state, qz));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].cls, "<br/>ANISOTROPIC");
    for (int j = 0; j < 4; ++j) {
        const Complex m[3] = {0.0, c, rows[1].kz[j]};
        const Complex mm = m[1] * m[1] + m[2] * m[2];
        Complex a[3][3];
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                a[p][q] = rows[1].e[p][q] + m[p] * m[q] - (p == q ? mm : 0.0);
        const Complex det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                            a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                            a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        // The determinant's scale is |e|^2 |kz|^2 ~ 0.1; the printed digits carry 1e-10.
        EXPECT_LT(std::abs(det), 1e-9) << j << " " << rows[1].kz[j];
    }
    // The four roots are distinct modes, not one repeated.
    EXPECT_GT(std::abs(rows[1].kz[0] - rows[1].kz[1]), 1e-6);
}

// With segmentation the rows are the slices of the rough interfaces, the last slice first, each
// with its own thickness; the ambient's tensor at the top, the substrate's at the bottom.
TEST(ConsistencyPage, RowsAreTheSlicesOfTheSegmentedSample)
{
    CStateHandler state = TwoLayerState();
    state.layers[0].sigma = 4.0;
    state.layersegmentationmode = 1;
    state.segmentationmodel = 2;
    state.minlayerthickness = 1.0;
    state.maxlayerthickness = 1.0;
    state.gradientscale = 1.0;
    const std::vector<PageRow> rows = ParseRows(Page(state, 0.05));
    ASSERT_GT(rows.size(), 4u);
    const Complex n(1.0 - 2.0e-3, 4.0e-4);
    for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].index, int(rows.size() - 1 - r));
        EXPECT_EQ(rows[r].height, long(std::trunc(10.0 * std::strtod(rows[r].dText.c_str(), 0))));
    }
    EXPECT_NEAR(std::abs(rows.front().e[0][0] - 1.0), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(rows.back().e[0][0] - n * n), 0.0, 1e-6);
}

TEST(ConsistencyPage, QzBeyondTwoKGivesNotANumberRootsAndNoWarning)
{
    CStateHandler state = TwoLayerState();
    const double qz = 1.0; // 2 k at 708 eV is 0.7175 1/Angstrom
    const std::string page = Page(state, qz);
    const std::vector<PageRow> rows = ParseRows(page);
    ASSERT_EQ(rows.size(), 2u);
    for (const PageRow& row : rows) {
        EXPECT_FALSE(row.warning);
        for (const Complex& root : row.kz)
            EXPECT_TRUE(std::isnan(root.real()) && std::isnan(root.imag())) << root;
    }
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(ConsistencyPage, MaterialNamesAreEscapedForXml)
{
    CStateHandler state = TwoLayerState();
    state.layers[0].layer_db = CString("a<b>&\"c'\x01z");
    const std::vector<PageRow> rows = ParseRows(Page(state, 0.05));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].file, "a&lt;b&gt;&amp;&quot;c&apos;?z");
}

// With ocautomatic the constants come from the tables at the page's energy; the three checks end
// the page after the form with their text.
TEST(ConsistencyPage, OpticalConstantChecksEndThePageAfterTheForm)
{
    struct Case {
        const char* name;
        double energy;
        int magnetizationmode;
        const char* missing; // a layer file that cannot be loaded, or nullptr
        const char* error;
    };
    const Case cases[] = {
        {"no table", 700.0, 0, "/nonexistent-ombrix-dir/none",
         "Error: You need .db-files or .e-files for all layers<br></body></html>"},
        {"no .m table", 700.0, 1, nullptr,
         "Error: You need .m-files or .e files for all layers<br></body></html>"},
        {"energy outside", 900.0, 0, nullptr,
         "Error: Check if you choosed the right energy!<br></body></html>"},
    };
    for (const Case& c : cases) {
        CStateHandler state = FilmOnSubstrateState();
        state.ocautomatic = 1;
        state.lambda = 12398.326 / c.energy;
        state.magnetizationmode = c.magnetizationmode;
        if (c.missing != nullptr)
            state.layers[1].layer_db = CString(c.missing);
        const std::string page = Page(state, 0.05);
        const size_t form = page.find("</form>\n");
        ASSERT_NE(form, std::string::npos) << c.name;
        EXPECT_EQ(page.substr(form + 8), c.error) << c.name;
    }
}

TEST(ConsistencyPage, TablesGiveTheTensorAtThePageEnergy)
{
    CStateHandler state = FilmOnSubstrateState();
    state.ocautomatic = 1;
    state.lambda = 12398.326 / 700.0;
    const std::vector<PageRow> rows = ParseRows(Page(state, 0.05));
    ASSERT_EQ(rows.size(), 3u);
    // The film's table at its fifth entry (700 eV): delta 2.5e-3 s, beta 1.5e-3 (2 - s),
    // s = 1 + 0.4 - 0.015 * 16.
    const double sc = 1.0 + 0.4 - 0.015 * 16.0;
    const Complex n(1.0 - 2.5e-3 * sc, 1.5e-3 * (2.0 - sc));
    EXPECT_EQ(rows[1].file, "film");
    EXPECT_NEAR(std::abs(rows[1].e[2][2] - n * n), 0.0, 1e-9);
}

TEST(ConsistencyPage, WithoutOcautomaticNoTableIsNeeded)
{
    CStateHandler state = TwoLayerState();
    state.layers[0].layer_db = CString("/nonexistent-ombrix-dir/none");
    const std::vector<PageRow> rows = ParseRows(Page(state, 0.05));
    EXPECT_EQ(rows.size(), 2u);
}

TEST(ConsistencyPage, TheScriptRunsBeforeTheRows)
{
    CStateHandler state = TwoLayerState();
    state.scriptline.Add(CString("thickness[0] = 55.5"));
    const std::vector<PageRow> rows = ParseRows(Page(state, 0.05));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].height, 555);
    // The change stays in the state, as every calculation's script changes it.
    EXPECT_EQ(state.layers[0].d, 55.5);
}

// A script that does not compile, fails, calls os.exit, leaves a setting that cannot be read
// back, runs past the time limit or needs more memory than the bound ends the page after the form
// with the failure and the interpreter's message (escaped), at the script's own line; no table of a
// state the script did not finish.
// "local t = s .. s .. ... .. s", 100 pieces: one request for 100 times the size of s.
const std::string kHundredPieces = [] {
    std::string line = "local t = s";
    for (int i = 1; i < 100; ++i)
        line += " .. s";
    return line;
}();

TEST(ConsistencyPage, AFailingScriptEndsThePageWithItsMessage)
{
    struct Case {
        std::vector<const char*> lines;
        std::string ending; // the page after "</form>\n"
    };
    const Case cases[] = {
        {{"error(\"x\")"},
         "Error: Script Execution<br/>[string &quot;line&quot;]:1: x<br></body></html>"},
        {{"local a = 1", "error('<b> & ' .. a)"},
         "Error: Script Execution<br/>[string &quot;line&quot;]:2: &lt;b&gt; &amp; "
         "1<br></body></html>"},
        {{"x = = 1"},
         "Error: Script Compilation<br/>[string &quot;line&quot;]:1: unexpected "
         "symbol near &apos;=&apos;<br></body></html>"},
        {{"os.exit(0)"}, "Error: Script Execution<br/>the script called os.exit<br></body></html>"},
        {{"energy = 0/0"}, "Error: variable energy cannot be read<br></body></html>"},
        {{"thickness[0] = 2", "while true do end"},
         "Error: Script Execution<br/>the script ran longer than 5 seconds<br></body></html>"},
        // One concatenation of 100 pieces of 4 MB asks for 400 MB at once: refused at the
        // bound however slowly the build runs (a string doubled step by step may meet the time
        // limit first on a slow one).
        {{"local s = string.rep('x', 2^22)", kHundredPieces.c_str()},
         "Error: Script Execution<br/>the script needed more than 256 MB of memory<br></body>"
         "</html>"},
    };
    for (const Case& c : cases) {
        CStateHandler state = TwoLayerState();
        for (const char* line : c.lines)
            state.scriptline.Add(CString(line));
        // Built on a thread of its own, waited for with a bound: a script that is not stopped
        // fails the test instead of holding it.
        auto building = std::async(std::launch::async, [&state] { return Page(state, 0.05); });
        if (building.wait_for(ScaledBound(std::chrono::seconds(60))) != std::future_status::ready) {
            ADD_FAILURE() << "the page's script was not stopped";
            std::_Exit(1); // the thread cannot be joined
        }
        const std::string page = building.get();
        const size_t form = page.find("</form>\n");
        ASSERT_NE(form, std::string::npos) << c.lines.back();
        EXPECT_EQ(page.substr(form + 8), c.ending) << c.lines.back();
        EXPECT_TRUE(ParseRows(page).empty()) << c.lines.back();
    }
}

TEST(ConsistencyPage, NumbersUseTheDecimalPointUnderACommaLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ||
                     std::setlocale(LC_ALL, "de_DE.utf8") != nullptr;
    ASSERT_TRUE(set) << "the de_DE.UTF-8 locale is installed by scripts/setup.sh";
    const std::locale previousGlobal =
        std::locale::global(std::locale(std::setlocale(LC_ALL, nullptr)));
    CStateHandler state = TwoLayerState();
    const std::string page = Page(state, 0.05);
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_NE(page.find("value=\"0.05\""), std::string::npos);
    EXPECT_NE(page.find("d = 12.37A"), std::string::npos);
}

// Written in pieces of any size, the page is the recorded one byte for byte: the pieces break
// only before a row, each but the last reaches the piece size and is below it without its last
// row, and the precision of the first tensor carries over into later pieces (the film's row,
// after a piece break, shows its thickness with 10 digits).
TEST(ConsistencyPage, PiecesOfAnySizeMakeTheRecordedPage)
{
    const std::string recorded = pagefixture::RecordedReply();
    ASSERT_GT(recorded.size(), 78u);
    const std::string expected = recorded.substr(78);
    ASSERT_NE(expected.find("<br/>d = 200.1234568A"), std::string::npos);
    // The head is 899 bytes, the rows 1270, 1397, 1400 and 1391. Pieces of 1 byte: the head, then
    // each row alone, the last with the page's end; of 2000: the head and the first row, the next
    // two rows, the last row and the end.
    struct Case {
        std::size_t pieceBytes;
        std::size_t pieces;
    };
    for (const Case c : {Case{1, 5}, Case{2000, 3}, Case{kPagePieceBytes, 1}}) {
        const std::size_t pieceBytes = c.pieceBytes;
        CStateHandler state = pagefixture::RecordedState();
        const PreparedConsistencyPage prepared = PrepareConsistencyPage(&state, 0.05);
        std::vector<std::string> pieces;
        EXPECT_TRUE(WriteConsistencyPage(
            prepared,
            [&pieces](const std::string& piece) {
                pieces.push_back(piece);
                return true;
            },
            pieceBytes));
        std::string page;
        for (const std::string& piece : pieces)
            page += piece;
        EXPECT_EQ(page, expected) << pieceBytes;
        EXPECT_EQ(pieces.size(), c.pieces) << pieceBytes;
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            const std::string& piece = pieces[i];
            EXPECT_GE(piece.size(), pieceBytes) << i;
            EXPECT_EQ(page.compare(0, piece.size() + 11, piece + "<tr height="), 0) << i;
            EXPECT_TRUE(piece.rfind("<tr height=") == std::string::npos ||
                        piece.rfind("<tr height=") < pieceBytes)
                << i;
            page.erase(0, piece.size());
        }
    }

    // Larger than a piece: the sliced film, 900 rows and more.
    CStateHandler state = pagefixture::FilmState("200", true);
    const PreparedConsistencyPage prepared = PrepareConsistencyPage(&state, 0.05);
    std::size_t pieces = 0;
    std::size_t bytes = 0;
    std::size_t rows = 0;
    bool bounded = true;
    std::string last;
    WriteConsistencyPage(prepared, [&](const std::string& piece) {
        ++pieces;
        bytes += piece.size();
        for (std::size_t at = piece.find("<tr height="); at != std::string::npos;
             at = piece.find("<tr height=", at + 1))
            ++rows;
        bounded = bounded && piece.rfind("<tr height=") < kPagePieceBytes;
        last = piece;
        return true;
    });
    EXPECT_GT(rows, 900u);
    EXPECT_GT(pieces, bytes / (kPagePieceBytes + 4096));
    EXPECT_TRUE(bounded);
    EXPECT_EQ(last.substr(last.size() - 31), "</tr>\n</table>\n</body>\n</html>\n");
}

// A piece that cannot be handed on (the client has gone) ends the writing there: nothing more of
// the page is written for nobody. Pieces of 1 byte make the recorded page five pieces.
TEST(ConsistencyPage, APieceThatIsNotTakenEndsTheWriting)
{
    CStateHandler state = pagefixture::RecordedState();
    const PreparedConsistencyPage prepared = PrepareConsistencyPage(&state, 0.05);
    int calls = 0;
    EXPECT_FALSE(WriteConsistencyPage(
        prepared,
        [&calls](const std::string&) {
            ++calls;
            return false;
        },
        1));
    EXPECT_EQ(calls, 1);
}

} // namespace
