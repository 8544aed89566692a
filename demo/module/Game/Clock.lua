-- Counts frames; installed as the per-frame hook.
local Clock = { frames = 0 }

function Clock.Reset()
  Clock.frames = 0
end

function Clock.Tick()
  Clock.frames = Clock.frames + 1
end

return Clock
