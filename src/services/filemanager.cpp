#include "services/filemanager.h"

namespace {

std::shared_ptr<FileManager> &installed()
{
    static std::shared_ptr<FileManager> manager;
    return manager;
}

} // namespace

void FileManager::install(std::shared_ptr<FileManager> manager)
{
    installed() = std::move(manager);
}

void FileManager::show(const QString &path)
{
    if (installed())
        installed()->reveal(path);
}
