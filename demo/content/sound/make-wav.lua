-- Writes the demo's short sound clips as 16-bit mono PCM WAV files (lua5.4 make-wav.lua).
-- The clips are plain tones with a short fade, so they stay small and are easy to tell apart.
local rate = 22050

local function tone(path, seconds, hertz, volume)
  local count = math.floor(seconds * rate)
  local fade = math.floor(0.01 * rate)
  local samples = {}
  for i = 0, count - 1 do
    local envelope = math.min(1, i / fade, (count - 1 - i) / fade)
    local value = math.sin(2 * math.pi * hertz * i / rate) * volume * envelope
    samples[#samples + 1] = string.pack("<i2", math.floor(value * 32767 + 0.5))
  end
  local data = table.concat(samples)
  local header = "RIFF" .. string.pack("<I4", 36 + #data) .. "WAVE"
      .. "fmt " .. string.pack("<I4I2I2I4I4I2I2", 16, 1, 1, rate, rate * 2, 2, 16)
      .. "data" .. string.pack("<I4", #data)
  local file = assert(io.open(path, "wb"))
  file:write(header, data)
  file:close()
end

tone("click.wav", 0.05, 1760, 0.5)
tone("step.wav", 0.12, 220, 0.6)
tone("bgm.wav", 0.5, 440, 0.3)
