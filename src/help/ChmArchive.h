#pragma once

#include <optional>
#include <string>
#include <vector>

struct chmFile;

namespace trawlet {

// A compiled help file (.chm), read with chmlib: its pages and images by
// path, its contents file and its default page.
class ChmArchive final {
public:
    ChmArchive() = default;
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    // False when the file is missing or not a compiled help file.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file != nullptr; }

    // The object at `path` ("/index.html"; a path without the leading slash
    // is taken from the root), or nothing when the archive has no such file.
    std::optional<std::string> Read(const std::string& path) const;
    // Every ordinary file the archive holds, e.g. "/index.html".
    std::vector<std::string> Files() const;

    // From the archive's #SYSTEM record, with fallbacks for files compiled
    // without one: the first .hhc file, and "/index.html".
    std::string ContentsPath() const;
    std::string DefaultPage() const;
    std::string Title() const;

private:
    void ReadSystemRecord();

    chmFile* file = nullptr;
    std::string contentsPath;
    std::string defaultPage;
    std::string title;
};

}  // namespace trawlet
