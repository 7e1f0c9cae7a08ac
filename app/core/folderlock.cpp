#include "core/folderlock.h"

#include <QDir>
#include <QLockFile>

namespace untmain {

FolderLock::FolderLock() : lock_(std::make_unique<QLockFile>(QString::fromLatin1(LOCKFILENAME))) {
    // A lock is stale only when its copy no longer runs, never by its age: a run may take hours.
    lock_->setStaleLockTime(0);
}

FolderLock::~FolderLock() = default;

bool FolderLock::tryLock() {
    if (held_) return true;
    held_ = lock_->tryLock(0);
    // A folder where no lock file can be made (read-only, say) is not held by another copy: the
    // program goes on as without the lock, and its first write tells what is wrong.
    return held_ || lock_->error() != QLockFile::LockFailedError;
}

std::string folderInUseMessage() {
    return "The folder " + QDir::toNativeSeparators(QDir::currentPath()).toStdString() +
           " is in use by another copy of Kalvenor.\nThis copy stops without changing anything in it.";
}

}  // namespace untmain
