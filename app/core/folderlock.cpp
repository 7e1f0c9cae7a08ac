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
    if (!held_) held_ = lock_->tryLock(0);
    return held_;
}

std::string folderInUseMessage() {
    return "The folder " + QDir::toNativeSeparators(QDir::currentPath()).toStdString() +
           " is in use by another copy of Kalvenor.\nThis copy stops without changing anything in it.";
}

}  // namespace untmain
