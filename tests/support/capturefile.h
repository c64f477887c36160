// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <string>
#include <vector>

// Points ALSA's "default" PCM at a raw S16_LE file for the life of the
// object, through the file plugin with a null slave. The plugin is unpaced:
// a read returns at once with the next frames of the file.
class CaptureFile
{
public:
    explicit CaptureFile(const std::vector<short>& samples);
    // A configuration that defines no "default" PCM, so opening it fails.
    static CaptureFile withoutDefault();
    ~CaptureFile();

    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;
    CaptureFile(CaptureFile&&) noexcept;

    const std::string& getConfigPath() const { return configPath; }
    const std::string& getDirectory() const { return directory; }

    // 0, 1, 2, ... wrapping at 32768: order and wrap faults show without
    // stored expectations, and a repeated block breaks the count.
    static std::vector<short> countingSamples(std::size_t count, int start = 0);
    // A sine of `frequency` Hz at 8000 Hz, `amplitude` peak.
    static std::vector<short> sineSamples(std::size_t count, double frequency, double amplitude);

private:
    CaptureFile() = default;
    void writeConfig(const std::string& text);

    std::string directory;
    std::string configPath;
};

// `first` followed by `second`: sound that changes at a chosen sample.
inline std::vector<short> concat(std::vector<short> first, const std::vector<short>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The next value of a counting sequence after `value`.
inline short nextCount(short value)
{
    return value == 32767 ? 0 : short(value + 1);
}
