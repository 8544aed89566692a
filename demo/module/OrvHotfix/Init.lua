-- The entry type of the demo gameplay module: the runtime calls Init.Start() once, after the
-- configuration is loaded. Start installs the three frame hooks, registers the module's event
-- handlers, replaces the update form with the game screen and plays the demo game (Game.Demo) in
-- a coroutine while frames go on.
local Events = require("Game.Events")
local Clock = require("Game.Clock")
local Shop = require("Game.Shop")
local Demo = require("Game.Demo")

local Init = { lateFrames = 0 }

function Init.Start()
  Log.Info("demo module: started")
  Events.RegisterAll()
  Clock.Reset()
  Demo.ShowScreen()
  Game.Hotfix.Update = function()
    Clock.Tick()
    Demo.Frame()
  end
  Game.Hotfix.LateUpdate = function()
    Init.lateFrames = Init.lateFrames + 1
  end
  Game.Hotfix.OnQuit = function()
    local removed = Demo.Quit()
    Log.Info("demo module: quit after " .. Clock.frames .. " frames, " .. removed .. " components removed")
  end
  -- Asynchronous start-up: a coroutine that awaits runtime tasks.
  Task.Run(function()
    local timer = Game.Scene:GetComponent(TimerComponent)
    timer:WaitAsync(100):Await()
    Log.Info("demo module: " .. Clock.frames .. " frames in the first 100 ms")
    local order = Shop.Order(1001, 2)
    Log.Info("demo module: an order encodes to " .. #ProtobufHelper.ToBytes(order) .. " bytes")
    Demo.Play()
  end)
end

return Init
