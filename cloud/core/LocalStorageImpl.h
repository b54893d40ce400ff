#pragma once

#include <string>
#include <vector>

namespace qcs {

// The encrypted file behind a qcs::LocalStorage: loaded whole on
// construction, saved whole on destruction when the content was set.
class LocalStorageImpl {
public:
    // Throws qcs::CloudServiceException "LocalStorageImpl: file could not be
    // loaded." when the file exists but cannot be read.
    explicit LocalStorageImpl(const std::string& fileName);
    // Writes content over the file now, without reading what it held;
    // throws as save() does.
    // The encryption goes into buffer.
    static void replace(const std::string& fileName, const std::string& content, std::vector<unsigned char>& buffer);
    // Saves when dirty; a failed save is dropped (the old file stays whole).
    ~LocalStorageImpl();
    LocalStorageImpl(const LocalStorageImpl&) = delete;
    LocalStorageImpl& operator=(const LocalStorageImpl&) = delete;

    const std::string& getContent() const { return content; }
    void setContent(const std::string& text);
    // Saves now when dirty; throws as save() does.
    void commit();

private:
    struct NoLoad {};
    LocalStorageImpl(const std::string& fileName, NoLoad);
    void makeKey();
    void load();
    // Throws qcs::CloudServiceException "LocalStorageImpl: file could not be saved.".
    void save();
    // Encrypts text into encrypted and writes it as the whole file; throws
    // as save() does.
    void write(const std::string& text, std::vector<unsigned char>& encrypted) const;

    // AES-256, the same for every local-storage file (a build setting).
    std::vector<unsigned char> key;
    std::string content;
    // Relative to the app-data root.
    std::string fileName;
    bool dirty = false;
};

}  // namespace qcs
