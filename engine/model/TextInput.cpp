#include "engine/model/TextInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

TextFileBuffer::~TextFileBuffer()
{
    if (fd_ >= 0)
        close(fd_);
}

TextFileBuffer::OpenResult TextFileBuffer::Open(const char* path)
{
    // O_NONBLOCK keeps the open of a pipe without writer from waiting; the descriptor is only
    // read from once fstat has shown a regular file, where the flag changes nothing.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A file that is there but cannot be opened must not pass for an absent one: a reader
        // would quietly take another file, or none.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return OpenResult::Missing;
        error_ = error;
        return OpenResult::Unopenable;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return OpenResult::NotRegular;
    }
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
    error_ = 0;
    setg(buffer_, buffer_, buffer_);
    return OpenResult::Opened;
}

TextFileBuffer::int_type TextFileBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (fd_ < 0)
        return traits_type::eof();
    ssize_t got;
    do {
        got = read(fd_, buffer_, sizeof(buffer_));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        error_ = errno;
        throw std::system_error(error_, std::generic_category());
    }
    if (got == 0)
        return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
}

LineRead ReadBoundedLine(std::istream& in, std::string& line)
{
    line.clear();
    if (!in.good())
        return in.bad() ? LineRead::Failed : LineRead::End;
    std::streambuf* buf = in.rdbuf();
    try {
        for (;;) {
            const int c = buf->sbumpc();
            if (c == std::char_traits<char>::eof()) {
                in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
                return line.empty() ? LineRead::End : LineRead::Line;
            }
            if (c == '\n')
                return LineRead::Line;
            if (line.size() >= kMaxTextLineLength) {
                in.setstate(std::ios::failbit);
                return LineRead::TooLong;
            }
            line.push_back(char(c));
        }
    } catch (...) {
        // A failed read of the buffer, or no memory for the line.
        in.setstate(std::ios::badbit);
        return LineRead::Failed;
    }
}

void ReportLoneCarriageReturns(const char* fileName, const char* kind, const char* consequence)
{
    std::fprintf(stderr,
                 "Error: %s holds carriage returns without line feeds, which end no line of a "
                 "%s%s\n",
                 fileName, kind, consequence);
}
