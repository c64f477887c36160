// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capturefile.h"

#include "mathconstants.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {
// Sets up temporary directories with an ALSA configuration in each and, in the constructor, the
// raw samples it plays back. ALSA_CONFIG_PATH belongs to the whole process, so the object built
// last decides which configuration is used. The destructor removes the directory, so the object
// must outlive the use of its files.
constexpr double kRate = 8000.0;

std::string makeDirectory()
{
    // mkdtemp writes the chosen name over the X's, so the string must be modifiable.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvella-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}
} // namespace

CaptureFile::CaptureFile(const std::vector<short>& samples) : directory(makeDirectory())
{
    const std::string raw = directory + "/in.raw";
    std::ofstream out(raw, std::ios::binary);
    // S16_LE: this machine is little-endian, as every target of the program is.
    out.write(reinterpret_cast<const char*>(samples.data()),
              std::streamsize(samples.size() * sizeof(short)));
    out.close();
    writeConfig("pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"/dev/null\"\n"
                "  infile \"" +
                raw + "\"\n  format \"raw\"\n}\n");
}

CaptureFile CaptureFile::withoutDefault()
{
    CaptureFile file;
    file.directory = makeDirectory();
    file.writeConfig("pcm.quiet { type null }\n");
    return file;
}

CaptureFile::CaptureFile(CaptureFile&& other) noexcept
    : directory(std::move(other.directory)), configPath(std::move(other.configPath))
{
    // A moved-from string may still hold text; emptied, it tells the destructor that there is
    // nothing to remove.
    other.directory.clear();
}

CaptureFile::~CaptureFile()
{
    if (directory.empty())
        return;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void CaptureFile::writeConfig(const std::string& text)
{
    configPath = directory + "/asound.conf";
    // The temporary stream closes at the end of this statement, before the variable names the
    // file.
    std::ofstream(configPath) << text;
    setenv("ALSA_CONFIG_PATH", configPath.c_str(), 1);
}

std::vector<short> CaptureFile::countingSamples(std::size_t count, int start)
{
    std::vector<short> samples(count);
    // From start 32767, the samples are 32767, 0, 1.
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = short((start + i) % 32768);
    return samples;
}

std::vector<short> CaptureFile::sineSamples(std::size_t count, double frequency, double amplitude)
{
    std::vector<short> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = short(std::lround(amplitude * std::sin(2 * kPi * frequency * i / kRate)));
    return samples;
}
