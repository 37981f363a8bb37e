#pragma once
// Reading measured curves from plain text tables: a line reader over one 64 KiB block buffer and
// the splitting of a line into fields.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Reads a file byte by byte through a block buffer; lines keep their line feed.
class AsciiLineReader
{
public:
    static constexpr std::size_t kBlockSize = 65536;

    AsciiLineReader();
    ~AsciiLineReader();
    AsciiLineReader(const AsciiLineReader&) = delete;
    AsciiLineReader& operator=(const AsciiLineReader&) = delete;

    // Opens a file for reading (closing any other); the next byte read refills the buffer.
    bool Open(const std::string& fileName);
    // Right after Open: passes over a UTF-8 byte-order mark (EF BB BF) at the start of the file,
    // so that the first line reads as without it; a file without one reads from its first byte.
    void PassOverByteOrderMark();
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // The number of line-feed bytes from the current read position to the end of the file; the
    // position stays where it was.
    long long CountLines();
    // The next byte; false at the end of the file (or when no file is open).
    bool ReadBufferedByte(char& byte);
    // The bytes up to and including the next line feed, or up to the end of the file; false
    // when not one byte was left.
    bool ReadLine(std::string& line);

private:
    std::FILE* m_file = nullptr;
    std::vector<char> m_buffer;
    // Read position in the buffer and the number of bytes the last refill brought.
    std::size_t m_position = kBlockSize;
    std::size_t m_filled = kBlockSize;
};

// The characters a number field is made of: digits, signs, exponent letters, point and comma.
bool IsNumberCharacter(char c);

constexpr int kMaxAsciiFields = 100;
// What separates the fields of a line: a character, or none (every line one field).
constexpr int kNoSeparator = -1;

// The number of separators a line begins with (blanks, TABs, CR and LF between them not counted,
// unless one of them is the separator); 0 for the blank and for no separator, whose leading runs
// end no field.
int LeadingSeparators(const std::string& line, int separator);

// Splits a line into fields: the bytes between two separators, without blanks, TABs, CR and LF
// (unless one of them is the separator). With the blank as separator a run of blanks ends one
// field and leading blanks end nothing. Any other separator ends a field at each occurrence, so
// two in a row enclose an empty field; of those before the first field, the first `indent` are
// passed over (the indent every line of the file shares) and each further one ends an empty
// field. A separator that is itself a number character also joins the new field. The last field
// may be empty; bytes after the 100th field are ignored.
std::vector<std::string> SplitAsciiLine(const std::string& line, int separator, int indent);
