#include "engine/fit/server/ConsistencyPage.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/Script.h"
#include "engine/matrix/LayerModes.h"
#include "engine/matrix/Quartic.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"
#include "engine/profile/ProfileTraits.h"
#include "engine/profile/SliceSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <functional>
#include <locale>
#include <memory>
#include <sstream>

namespace
{

using Complex = std::complex<double>;

// Row heights are tenths of an Angstrom, cut toward zero. A thickness whose tenths do not fit an
// int (or is not a number) is clamped, since the conversion itself would be undefined.
long RowHeight(double d)
{
    const double t = std::trunc(d * 10.0);
    if (std::isnan(t))
        return 0;
    if (t >= double(INT_MAX))
        return INT_MAX;
    if (t <= double(INT_MIN))
        return INT_MIN;
    return long(t);
}

const char* ClassCaption(TensorClass cls)
{
    switch (cls) {
    case ANISOTROPIC:
        return "<br/>ANISOTROPIC\n";
    case TETRAGONAL:
        return "<br/>TETRAGONAL\n";
    default:
        return "<br/>ISOTROPIC\n";
    }
}

void WriteFormRow(std::ostream& out, const char* name, double value)
{
    out << "  <tr>\n"
        << "   <td align=\"right\">" << name << ":</td>\n"
        << "   <td><input name=\"" << name
        << "\" type=\"text\" size=\"30\" maxlength=\"30\" value=\"" << value << "\"/></td>\n"
        << "   </tr>\n";
}

void WriteHeadAndForm(std::ostream& out, double qz, double epsilon, double energy)
{
    out << "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        << "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
        << "<head>\n<title>Consistency check</title>\n</head>\n<body>\n"
        << "<form action=\"/\" method=\"get\">\n"
        << "<table border=\"0\" cellpadding=\"5\" cellspacing=\"0\" bgcolor=\"#E0E0E0\">\n";
    WriteFormRow(out, "qz", qz);
    WriteFormRow(out, "epsilon", epsilon);
    WriteFormRow(out, "energy", energy);
    out << "  <tr>\n"
        << "   <td align=\"right\">Submit:</td>\n"
        << "   <td><input type=\"submit\" value=\" Update \"/></td>"
        << "   </tr>\n"
        << "</table>\n"
        << "</form>\n";
}

// The optical constants at the page's energy when the state takes them from its tables; the
// error text that ends the page, or nullptr.
const char* PrepareOpticalConstants(CStateHandler& state)
{
    if (state.ocautomatic == 0)
        return nullptr;
    if (!LoadOpticalConstantsForLayers(state))
        return "Error: You need .db-files or .e-files for all layers<br></body></html>";
    if (state.magnetizationmode != 0 && !AllMaterialsHaveMTables(state.materials))
        return "Error: You need .m-files or .e files for all layers<br></body></html>";
    if (!SetOpticalConstantsAtEnergy(state))
        return "Error: Check if you choosed the right energy!<br></body></html>";
    return nullptr;
}

// The message as the page shows it: at most kPageMessageBytes of it, and the length of a longer
// one in characters.
std::string ShownMessage(const std::string& message)
{
    if (message.size() <= kPageMessageBytes)
        return message;
    std::size_t shown = kPageMessageBytes;
    // A cut falls between characters, not inside a UTF-8 sequence.
    while (shown > 0 && (message[shown] & 0xC0) == 0x80)
        --shown;
    const auto characters =
        std::count_if(message.begin(), message.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return message.substr(0, shown) + "... (" + std::to_string(characters) + " characters)";
}

// Runs the script's set-up and Start; empty when both passed and every setting was read back,
// else the text that ends the page in place of the table.
std::string RunPageScript(CScript& script)
{
    std::string text;
    if (script.SetupScript() != CalcSuccess)
        text =
            "Error: Script Compilation<br/>" + EscapeXmlText(ShownMessage(script.ErrorMessage()));
    else if (script.RunScriptStart() != CalcSuccess && !script.SettingsUnreadable())
        text = "Error: Script Execution<br/>" + EscapeXmlText(ShownMessage(script.ErrorMessage()));
    else
        for (const std::string& line : script.UnreadSettings())
            text += (text.empty() ? "" : "<br/>") + EscapeXmlText(line);
    if (!text.empty())
        text += "<br></body></html>";
    return text;
}

void WriteSliceRow(std::ostream& out, int index, const Schicht<double>& slice, double theta,
                   double epsilon)
{
    const ComplexMatrix4<double>& e = slice.tensor;
    // The quartic det(e + n n^T - (n . n) I) = 0 in x = kz / k for n = (0, cos theta, x), built
    // as the full-matrix formalism builds it, so the page shows the modes the calculation uses.
    Complex coefficients[5];
    EigenmodeQuartic<double>(e, theta, coefficients);
    Complex kz[4];
    SolveQuartic<double>(coefficients[0], coefficients[1], coefficients[2], coefficients[3],
                         coefficients[4], kz);
    // A mode that grows while it travels (or decays against its direction) has real and
    // imaginary parts of opposite sign: a sign of a wrong branch or a gain medium.
    bool warning = false;
    for (const Complex& root : kz)
        if (root.real() * root.imag() < -1e-8)
            warning = true;

    out << "<tr height=\"" << RowHeight(slice.d) << "\">\n"
        << " <td bgcolor=\"#FFFFFF\">" << index << " </td>\n"
        << " <td bgcolor=\"#E0E0E0\" style=\"border:medium solid black\" >\n";
    if (warning)
        out << "<center><abcd style=\"text-decoration:blink;color:red;\">WARNING!</abcd>"
               "</center><br/>\n";
    out << " " << EscapeXmlText(slice.layer_db.CStr()) << "<br/>d = " << slice.d << "A\n"
        << ClassCaption(ClassifyLayerTensor<double>(epsilon, e)) << " </td>\n"
        << " <td bgcolor=\"#FFFFFF\">\n </td>\n";
    out.precision(10);
    out << " <td bgcolor=\"#FFFFFF\">\n"
        << "     <math xmlns=\"http://www.w3.org/1998/Math/MathML\">\n"
        << "     &epsilon; = <mfenced>\n"
        << "<mtable>\n";
    for (int p = 0; p < 3; ++p) {
        out << "     <mtr>\n";
        for (int q = 0; q < 3; ++q)
            out << "          <mtd> <mn>" << e[p][q].real() << "</mn><mo>+</mo><mn>"
                << e[p][q].imag() << "</mn><mo/><mi>i</mi> </mtd>\n";
        out << "     </mtr>\n";
    }
    out << "</mtable> \n"
        << "     </mfenced>\n"
        << "     </math>\n"
        << " </td>\n"
        << " <td bgcolor=\"#FFFFFF\">\n </td>\n"
        << " <td bgcolor=\"#FFFFFF\">\n";
    for (int j = 0; j < 4; ++j)
        out << "k<sub>z" << j + 1 << "</sub> = " << kz[j].real() << " + " << kz[j].imag()
            << "i<br/>\n";
    out << " </td>\n"
        << "</tr>\n";
}

} // namespace

std::string EscapeXmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            const unsigned char u = static_cast<unsigned char>(ch);
            out += (u < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') ? '?' : ch;
        }
    }
    return out;
}

PreparedConsistencyPage PrepareConsistencyPage(CStateHandler* state, double qz)
{
    CStateHandler& S = *state;
    PreparedConsistencyPage page;
    // Numbers in the C locale whatever the process's locale; general notation, 6 significant
    // digits up to the first tensor.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);

    WriteHeadAndForm(out, qz, S.epsilon, WavelengthToEnergy(&S.lambda));
    if (const char* error = PrepareOpticalConstants(S)) {
        out << error;
        page.head = out.str();
        return page;
    }

    ApplyMagnetoOpticTensors(S);
    // The script before calculation, once; its interpreter lives until the slices are built.
    std::unique_ptr<CScript> script;
    if (ScriptBeforeCalculationIsEmpty(S)) {
        PassSettingsThroughEmptyScript(&S);
    } else {
        script = std::make_unique<CScript>(&S, 1);
        script->LimitRunTime(kPageScriptTimeLimit);
        script->LimitMemory(kPageScriptMemoryLimit);
        if (const std::string failure = RunPageScript(*script); !failure.empty()) {
            out << failure;
            page.head = out.str();
            return page;
        }
    }

    const double k = WaveNumber(&S.lambda);
    // cos theta is even in theta: a negative qz gives the same modes as its modulus.
    page.theta = std::fabs(std::asin(qz / (2.0 * k)));
    page.epsilon = S.epsilon;

    page.slices = S.layers;
    CumulateLayerDepths<double>(&page.slices);
    const SlicingResult sliced = BuildSliceSystem<double>(
        &page.slices, &S.gaussfunctions, S.layersegmentationmode, S.magnetizationmode,
        S.segmentationmodel, S.minlayerthickness, S.maxlayerthickness, S.gradientscale, false);
    if (sliced != SlicingResult::Sliced) {
        // No slices is no table: an empty one would look like a sample without slices.
        out << EscapeXmlText(SlicingFailureText(sliced, ProfileTraits<double>::MaxSlices()))
            << "<br></body></html>";
        page.head = out.str();
        return page;
    }

    out << "<br/><br/>\n"
        << "<table border=\"0\" frame=\"box\" style=\"border-spacing:0px\">\n";
    page.head = out.str();
    page.table = true;
    return page;
}

bool WriteConsistencyPage(const PreparedConsistencyPage& page,
                          const std::function<bool(const std::string&)>& piece,
                          std::size_t pieceBytes)
{
    // One stream for the whole page, emptied after each piece: it carries the precision from the
    // first tensor on into every later piece.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    out << page.head;
    if (page.table) {
        const CVector<Schicht<double>>& slices = page.slices;
        for (int i = int(slices.count) - 1; i >= 0; --i) {
            if (std::size_t(out.tellp()) >= pieceBytes) {
                if (!piece(out.str()))
                    return false;
                out.str(std::string());
            }
            WriteSliceRow(out, i, slices[i], page.theta, page.epsilon);
        }
        out << "</table>\n</body>\n</html>\n";
    }
    return piece(out.str());
}

void BuildConsistencyPage(CStateHandler* state, std::string& page, double qz)
{
    const PreparedConsistencyPage prepared = PrepareConsistencyPage(state, qz);
    std::string text;
    WriteConsistencyPage(prepared, [&text](const std::string& piece) {
        text += piece;
        return true;
    });
    page = std::move(text);
}
