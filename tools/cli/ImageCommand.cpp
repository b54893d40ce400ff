/*
 * Describes an image file or converts it to another format. Both subcommands open their input
 * through one helper, which detects the format from the opened stream, while a conversion takes
 * its output format from the output's name. Between reader and writer the pixels pass through one
 * buffer of four bytes a pixel. The exit status is 0 on success, 1 when an exception was caught
 * and 2 for bad usage or an output extension that is not supported.
 */
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/img/ImageReader.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/FileFormat.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileInputStream.h"
#include "tools/cli/Command.h"
#include "tools/cli/FileOutput.h"

namespace {

lang::Ptr<img::ImageReader> openImage(const std::string& path) {
    lang::Ptr<io::InputStream> in(new io::FileInputStream(std::filesystem::absolute(path).string()));
    const int format = io::detectFileFormat(*in);
    return lang::Ptr<img::ImageReader>(new img::ImageReader(in, format));
}

int info(const std::string& path) {
    lang::Ptr<img::ImageReader> reader = openImage(path);
    std::printf("file: %s\n", io::getFileFormatName(reader->getFileFormat()));
    std::printf("size: %dx%d\n", reader->getWidth(), reader->getHeight());
    std::printf("format: %s\n", reader->getFormat().toString());
    if (reader->getPaletteFormat().getType() != img::SurfaceFormat::UNKNOWN)
        std::printf("palette: %s\n", reader->getPaletteFormat().toString());
    std::printf("surfaces: %d\n", reader->getSurfaceCount());
    return 0;
}

int convert(const std::string& from, const std::string& to) {
    // Settled before the input is opened, so a wrong extension returns 2 without anything being
    // read or written.
    const int outFormat = io::getFileFormat(to);
    if (outFormat != io::FileFormat::PNG && outFormat != io::FileFormat::JPG &&
        outFormat != io::FileFormat::RAW) {
        std::fprintf(stderr, "tessel image: %s: the output must end in .png, .jpg, .jpeg or .raw\n",
                     to.c_str());
        return 2;
    }
    lang::Ptr<img::ImageReader> reader = openImage(from);
    const int w = reader->getWidth(), h = reader->getHeight();
    const img::SurfaceFormat rgba(img::SurfaceFormat::A8B8G8R8);
    std::vector<uint8_t> pixels(size_t(rgba.getMemoryUsage(w, h)));
    // The row pitch is w * 4 bytes because A8B8G8R8 takes four bytes a pixel: a 100 pixel wide
    // image has rows of 400 bytes without padding. Pitch, buffer size and format must be changed
    // together.
    reader->readSurface(pixels.data(), w * 4, w, h, rgba);
    // The image is encoded completely in memory first, so an encoder that throws does so before
    // the output file is touched.
    io::ByteArrayOutputStream encoded;
    img::ImageWriter::write(encoded, outFormat, pixels.data(), w, h, rgba);
    cli::writeFileAtomically(to, encoded.getBuffer()->data(), encoded.getBuffer()->size());
    std::printf("%s: %dx%d %s -> %s\n", from.c_str(), w, h, reader->getFormat().toString(), to.c_str());
    return 0;
}

}  // namespace

TESSEL_COMMAND("image", "convert IN OUT | info IN",
               "decode a BMP/TGA/JPEG/PNG/PVR/WebP image; write it as PNG, JPEG or RAW (by OUT's extension)",
               [](const std::vector<std::string>& args) {
                   try {
                       // A wrong argument count or an unknown subcommand matches neither test and
                       // falls through to the usage text.
                       if (args.size() == 3 && args[0] == "convert") return convert(args[1], args[2]);
                       if (args.size() == 2 && args[0] == "info") return info(args[1]);
                   } catch (const std::exception& e) {
                       std::fprintf(stderr, "tessel image: %s\n", e.what());
                       return 1;
                   }
                   std::fprintf(stderr, "usage: tessel image convert IN OUT | tessel image info IN\n");
                   return 2;
               });
