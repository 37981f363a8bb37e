#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>

// Reading the text files a user hands over (state files, optical-constant tables) without
// trusting their size or kind: only regular files are read, a line has an upper length, and a
// failed read is told apart from the end of the file.

// No line of a state file or table comes near this; a longer one is taken for a file that is not
// text (or a device such as /dev/zero) rather than buffered whole.
constexpr std::size_t kMaxTextLineLength = std::size_t(4) << 20;

// A read-only stream buffer over a file descriptor. A failed read throws std::system_error (a
// stream reading through the buffer turns it into its bad state), where the file streams of the
// standard library would report the end of the file and leave a half-read file looking whole.
class TextFileBuffer : public std::streambuf
{
public:
    TextFileBuffer() = default;
    ~TextFileBuffer() override;
    TextFileBuffer(const TextFileBuffer&) = delete;
    TextFileBuffer& operator=(const TextFileBuffer&) = delete;

    // Missing: no file of that name (or a folder on its path is none); Unopenable: there may be
    // one, but it cannot be opened (no read permission, a loop of links, no descriptor left).
    enum class OpenResult { Opened, Missing, Unopenable, NotRegular };
    // Opens `path` when it names a regular file (after symbolic links); a folder, a device or a
    // pipe is refused without reading from it.
    OpenResult Open(const char* path);
    // The errno of the failed open (Unopenable) or of the failed read, 0 otherwise.
    int ReadError() const { return error_; }

protected:
    int_type underflow() override;

private:
    int fd_ = -1;
    int error_ = 0;
    char buffer_[1 << 16];
};

// A line of a text file, or why there is none.
enum class LineRead {
    Line,    // `line` holds the characters up to the line feed (not stored)
    End,     // no character was left
    TooLong, // the line exceeds kMaxTextLineLength; `line` holds its first part
    Failed,  // the stream failed (a read error of a TextFileBuffer, an exception of its buffer)
};
// Reads one line; a last line without a line feed is a line. Carriage returns are kept.
LineRead ReadBoundedLine(std::istream& in, std::string& line);

// Names on standard error the carriage returns without line feeds of `fileName`, which end no line
// of a file of the kind `kind` ("map file", "table"): a file written with carriage returns alone
// reads as one line. `consequence` follows the sentence ("; the table is not used").
void ReportLoneCarriageReturns(const char* fileName, const char* kind,
                               const char* consequence = "");
