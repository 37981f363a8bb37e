#pragma once
// Lets file permissions bind the calling thread while the guard lives, also when the tests run as
// the super-user (whose file accesses ignore permission bits): the thread's file-system user and
// group become "nobody" (65534). The file-system ids are per thread, and changing them away from
// 0 drops the file capabilities of that thread only; the destructor restores both.

#include <sys/fsuid.h>
#include <unistd.h>

class UnprivilegedFileAccess
{
public:
    UnprivilegedFileAccess() : uid_(::geteuid()), gid_(::getegid())
    {
        if (uid_ == 0) {
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
        }
    }
    ~UnprivilegedFileAccess()
    {
        if (uid_ == 0) {
            ::setfsuid(uid_);
            ::setfsgid(gid_);
        }
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

    // True when permission bits now bind this thread (not the super-user, or the ids changed).
    bool Bound() const { return uid_ != 0 || static_cast<uid_t>(::setfsuid(-1)) == kNobody; }

private:
    static constexpr uid_t kNobody = 65534;
    uid_t uid_;
    gid_t gid_;
};
