#include "gui/shell/data/AsciiLineReader.h"

#include <algorithm>

AsciiLineReader::AsciiLineReader() : m_buffer(kBlockSize) {}

AsciiLineReader::~AsciiLineReader()
{
    Close();
}

bool AsciiLineReader::Open(const std::string& fileName)
{
    Close();
    m_file = std::fopen(fileName.c_str(), "rb");
    m_position = kBlockSize;
    m_filled = kBlockSize;
    return m_file != nullptr;
}

void AsciiLineReader::PassOverByteOrderMark()
{
    // Editors on other systems begin a UTF-8 text with these bytes; they are invisible, and left
    // in the first field they would refuse a line that looks right.
    static constexpr char kMark[] = {'\xEF', '\xBB', '\xBF'};
    char first = 0;
    if (!ReadBufferedByte(first))
        return;
    // The first refill has brought the start of the file: the mark is passed over or the byte
    // read is given back.
    m_position = 0;
    if (m_filled >= sizeof kMark && std::equal(kMark, kMark + sizeof kMark, m_buffer.begin()))
        m_position = sizeof kMark;
}

void AsciiLineReader::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

long long AsciiLineReader::CountLines()
{
    if (!m_file)
        return 0;
    long long count = 0;
    // What the buffer still holds, then the rest of the file in blocks of its own.
    for (std::size_t i = m_position; i < m_filled && i < kBlockSize; ++i)
        count += m_buffer[i] == '\n';
    const long start = std::ftell(m_file);
    std::vector<char> block(kBlockSize);
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), m_file)) > 0)
        for (std::size_t i = 0; i < got; ++i)
            count += block[i] == '\n';
    std::clearerr(m_file);
    if (start >= 0)
        std::fseek(m_file, start, SEEK_SET);
    return count;
}

bool AsciiLineReader::ReadBufferedByte(char& byte)
{
    if (!m_file)
        return false;
    if (m_position >= kBlockSize) {
        m_filled = std::fread(m_buffer.data(), 1, kBlockSize, m_file);
        m_position = 0;
    }
    // A short refill marks the end of the file: nothing beyond what it brought is delivered.
    if (m_position >= m_filled)
        return false;
    byte = m_buffer[m_position++];
    return true;
}

bool AsciiLineReader::ReadLine(std::string& line)
{
    line.clear();
    char c = 0;
    while (ReadBufferedByte(c)) {
        line += c;
        if (c == '\n')
            return true;
    }
    return !line.empty();
}

bool IsNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.' ||
           c == ',';
}

namespace
{

// Bytes that only space a line out or end it; they belong to no field.
bool IsSpacing(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

int LeadingSeparators(const std::string& line, int separator)
{
    if (separator == kNoSeparator || separator == ' ')
        return 0;
    int count = 0;
    for (char c : line) {
        if (c == static_cast<char>(separator))
            ++count;
        else if (!IsSpacing(c))
            break;
    }
    return count;
}

std::vector<std::string> SplitAsciiLine(const std::string& line, int separator, int indent)
{
    std::vector<std::string> fields(1);
    int passedOver = 0;
    for (char c : line) {
        if (separator != kNoSeparator && c == static_cast<char>(separator)) {
            // Blanks align the columns of a table, so a run of them ends one field. Any other
            // separator ends a field each time: a spreadsheet writes an empty cell as two
            // separators, and the cells after it must keep their columns. Before the first
            // field, the file's indent ends nothing; a separator beyond it is an empty first
            // cell, which must not take the next cell's value.
            bool begun = !fields.back().empty() || (separator != ' ' && fields.size() > 1);
            if (!begun && separator != ' ') {
                if (passedOver < indent)
                    ++passedOver;
                else
                    begun = true;
            }
            if (begun) {
                if (static_cast<int>(fields.size()) == kMaxAsciiFields)
                    break;
                fields.emplace_back();
            }
            if (IsNumberCharacter(c))
                fields.back() += c;
            continue;
        }
        // Every other byte stays in its field, so that a word, "nan" or a letter inside a number
        // makes the field unreadable rather than leaving a different number behind.
        if (!IsSpacing(c))
            fields.back() += c;
    }
    return fields;
}
