// sound_file_reader: sound files (WAV, RF64, Wave64, AIFF, CAF, FLAC, Ogg,
// AU) through libsndfile, which reads each from the file's bytes in
// memory. A channel is a run, "channel N", its samples as libsndfile gives
// them as doubles: integer PCM scaled to -1...1 (a 16-bit sample x is
// x / 32768), floats as stored. Each run's detail is the sample rate.
//
// Compiled only where the build finds libsndfile (FPI_HAVE_SNDFILE).
// Must not open or read anything: it is given the file's bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "array_file.h"

namespace fpi_host {

// The recording of `bytes`, kept alive by `owner` and described as
// `description` in messages; null with `failure` set when libsndfile
// cannot read it.
std::unique_ptr<ArrayFile> OpenSoundFile(std::string_view bytes, std::shared_ptr<const void> owner,
                                         std::string_view description, const std::string& name,
                                         ReadOutcome& failure);

// "libsndfile-1.2.0"
std::string SoundLibraryVersion();

}  // namespace fpi_host
