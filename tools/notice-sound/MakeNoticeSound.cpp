// Writes the notice dialog's error sound: two short falling tones, 16-bit mono PCM WAV. Made
// by the build, so the package carries no sound of unknown licence.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

void Put(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Uso: make-notice-sound ARQUIVO.wav\n";
    return 2;
  }
  constexpr int kRate = 22050;
  std::vector<int16_t> samples;
  for (const double freq : {880.0, 660.0}) {
    const int n = kRate * 18 / 100;
    for (int i = 0; i < n; ++i) {
      // A short rise and fall on each tone, so it does not click.
      const double edge = std::min(1.0, std::min(i, n - i) / (kRate * 0.01));
      samples.push_back(static_cast<int16_t>(12000 * edge * std::sin(2 * M_PI * freq * i / kRate)));
    }
    samples.insert(samples.end(), kRate / 25, 0);
  }
  std::ofstream out(argv[1], std::ios::binary);
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out << "RIFF";
  Put(out, 36 + data, 4);
  out << "WAVEfmt ";
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, 1, 2);  // mono
  Put(out, kRate, 4);
  Put(out, kRate * 2, 4);
  Put(out, 2, 2);
  Put(out, 16, 2);
  out << "data";
  Put(out, data, 4);
  for (const int16_t s : samples) Put(out, static_cast<uint16_t>(s), 2);
  return out ? 0 : 1;
}
