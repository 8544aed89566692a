-- The entry type of the demo gameplay module: the runtime calls Init.Start() once, after the
-- configuration is loaded. Start installs the per-frame hooks and starts the game's own start-up.
local Events = require("Game.Events")
local Clock = require("Game.Clock")
local Shop = require("Game.Shop")

local Init = {}

function Init.Start()
  Log.Info("demo module: started")
  Events.RegisterAll()
  Clock.Reset()
  Game.Hotfix.Update = Clock.Tick
  Game.Hotfix.OnQuit = function()
    Log.Info("demo module: quit after " .. Clock.frames .. " frames")
  end
  -- Asynchronous start-up: a coroutine that awaits runtime tasks.
  Task.Run(function()
    local timer = Game.Scene:GetComponent(TimerComponent)
    timer:WaitAsync(100):Await()
    Log.Info("demo module: " .. Clock.frames .. " frames in the first 100 ms")
    local order = Shop.Order(1001, 2)
    Log.Info("demo module: an order encodes to " .. #ProtobufHelper.ToBytes(order) .. " bytes")
  end)
end

return Init
