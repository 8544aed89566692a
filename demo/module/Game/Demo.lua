-- The demo game: the actions a small game performs against the runtime, one after the other in a
-- coroutine. Every action logs exactly one line "demo module: ..."; a failing action logs
-- "demo module: <action> failed: <reason>" and the game goes on with the next one. Everything the
-- game adds to the runtime is remembered, so that Demo.Quit can take it away again.
local Shop = require("Game.Shop")
local NoticeForm = require("Game.NoticeForm")
local PingForm = require("Game.PingForm")
local GameScreen = require("Game.GameScreen")

local Demo = {
  added = {},      -- component classes added to the root scene, in order
  bundles = {},    -- bundles loaded, in order
  objects = {},    -- scene objects created
  sessions = {},   -- sessions opened
  units = 0,       -- units created from Actor_CreateUnits
  clicks = 0,      -- Frame_ClickMap messages handled
  last = nil,      -- the last click's destination
  bought = nil,    -- the shop's echoed order
  adResult = nil,  -- the last "GuanggaoCallback" argument
  coins = 0,       -- coins granted by rewarded ads
  succeeded = 0,
  attempted = 0,
}

local function say(text)
  Log.Info("demo module: " .. text)
end

-- The reason of a failure, as one line.
local function reason(err)
  local text = tostring(err)
  return (text:gsub("\n.*", ""))
end

-- Runs one action; a failure is logged and the game goes on.
local function attempt(action, fn)
  Demo.attempted = Demo.attempted + 1
  local ok, err = pcall(fn)
  if ok then
    Demo.succeeded = Demo.succeeded + 1
  else
    say(action .. " failed: " .. reason(err))
  end
  return ok
end

local function timer()
  return Game.Scene:GetComponent(TimerComponent)
end

-- Waits (frames go on) until `ready()` holds, at most `ms` milliseconds; false on time-out.
local function waitFor(ready, ms)
  local deadline = TimeHelper.Now() + ms
  while not ready() do
    if TimeHelper.Now() > deadline then return false end
    timer():WaitAsync(10):Await()
  end
  return true
end

-- The root scene's component of `class`, added (and remembered) when missing.
local function ensure(class)
  local existing = Game.Scene:GetComponent(class)
  if existing ~= nil then return existing, false end
  local added = Game.Scene:AddComponent(class)
  table.insert(Demo.added, class)
  return added, true
end

local function loadBundle(name)
  local resources = Game.Scene:GetComponent(ResourcesComponent)
  resources:LoadBundle(name)
  table.insert(Demo.bundles, name)
  return resources
end

local function opcodeOf(fullName)
  local opcodes = Game.Scene:GetComponent(OpcodeTypeComponent)
  local opcode = opcodes:GetOpcode(Message.New(fullName))
  return opcode, opcodes:GetType(opcode)
end

local function ping(session)
  local started = TimeHelper.Now()
  local reply = session:Call(Message.New("OrvModel.C2R_Ping")):Await()
  if reply.Error ~= 0 then error("the server answered with error " .. reply.Error) end
  return TimeHelper.Now() - started
end

-- --- Handlers of server messages --------------------------------------------------------------

local function onCreateUnits(session, message)
  for _, info in ipairs(message.Units) do
    local unit = UnitFactory.Create(info.UnitId)
    unit:SetPosition(info.X / 100, 0, info.Z / 100)
    Demo.units = Demo.units + 1
    if UnitComponent.Instance.MyUnit == nil then UnitComponent.Instance.MyUnit = unit end
  end
end

local function onClickMap(session, message)
  local unit = UnitComponent.Instance.MyUnit
  if unit == nil then error("a map click arrived before any unit exists") end
  unit:GetComponent(MoveComponent):MoveToDest(message.X, 0, message.Z, 5)
  Demo.clicks = Demo.clicks + 1
  Demo.last = { x = message.X, z = message.Z }
end

local function onAd(args)
  Demo.adResult = args[1] == true
  if Demo.adResult then
    Demo.coins = Demo.coins + 100
    GameScreen.Set("coins", "Coins: " .. Demo.coins)
    say("rewarded ad watched to the end, 100 coins granted")
  else
    say("rewarded ad failed: the video was not watched to the end")
  end
end

-- --- The actions ------------------------------------------------------------------------------

function Demo.AddNetwork()
  for _, class in ipairs({ OpcodeTypeComponent, MessageDispatherComponent, NetOuterComponent, SessionComponent,
                           ClientFrameComponent, UnitComponent }) do
    ensure(class)
  end
  say("network components ready (" .. #Demo.added .. " added to the root scene)")
end

-- The game server's address from the global configuration.
local function serverAddress()
  local global = GlobalConfigComponent.Instance
  if global == nil then error("no GlobalConfigComponent on the root scene") end
  local address = global:GlobalProto().Address
  if address == nil or address == "" then error("GlobalProto.Address is empty") end
  return address
end

local function session()
  if Demo.session == nil then error("no session to the game server") end
  return Demo.session
end

function Demo.ConnectAndPing()
  local address = serverAddress()
  local session = Game.Scene:GetComponent(NetOuterComponent):Create(address)
  table.insert(Demo.sessions, session)
  Game.Scene:GetComponent(SessionComponent):SetSession(session)
  local callbacks = session:AddComponent(SessionCallbackComponent)
  callbacks.MessageCallback = function(s, packet)
    if packet.Opcode == Shop.Opcode then Demo.bought = Shop.Handle(packet) end
  end
  Demo.session = session
  local ms = ping(session)
  GameScreen.Set("tcp", "TCP ping: " .. ms .. " ms")
  say("ping over TCP to " .. address .. " answered in " .. ms .. " ms")
end

function Demo.Buy()
  Shop.Send(session(), 1001, 2)
  if not waitFor(function() return Demo.bought ~= nil end, 3000) then error("no echo of the order within 3 s") end
end

function Demo.EnterMap()
  if SceneObject.Find("/Global/Unit") == nil then
    local global = SceneObject.Find("/Global")
    if global == nil then
      global = SceneObject.Create("Global")
      table.insert(Demo.objects, global)
    end
    table.insert(Demo.objects, SceneObject.Create("Unit", global))
  end
  loadBundle("Unit.bndl")
  local dispatcher = Game.Scene:GetComponent(MessageDispatherComponent)
  local opcode, type = opcodeOf("OrvModel.Actor_CreateUnits")
  dispatcher:RegisterHandler(opcode, MessageProxy.new(type, onCreateUnits))
  local clickOpcode, clickType = opcodeOf("OrvModel.Frame_ClickMap")
  dispatcher:RegisterHandler(clickOpcode, MessageProxy.new(clickType, onClickMap))
  local reply = session():Call(Message.New("OrvModel.C2G_EnterMap")):Await()
  if reply.Error ~= 0 then error("the server answered with error " .. reply.Error) end
  if not waitFor(function() return Demo.units >= reply.Count end, 3000) then
    error(Demo.units .. " of " .. reply.Count .. " units arrived within 3 s")
  end
  GameScreen.Set("units", "Units: " .. Demo.units)
  Demo.Frame()
  say("entered the map, " .. Demo.units .. " units created")
end

function Demo.MoveOnClicks()
  local command = Message.New("OrvModel.Actor_Test")
  command.Info = "Frames 3"
  session():Send(command)
  if not waitFor(function() return Demo.clicks >= 3 end, 3000) then
    error(Demo.clicks .. " of 3 map clicks arrived within 3 s")
  end
  local unit = UnitComponent.Instance.MyUnit
  GameScreen.Set("units", "Units: " .. Demo.units .. ", unit " .. unit:Id() .. " walks to (" .. Demo.last.x .. ", " .. Demo.last.z .. ")")
  say("unit " .. unit:Id() .. " moves on " .. Demo.clicks .. " map clicks, last to (" .. Demo.last.x .. ", " .. Demo.last.z .. ")")
end

function Demo.ReadConfiguration()
  local config = ConfigComponent.Instance
  if config == nil then error("no ConfigComponent on the root scene") end
  local tables = config:Tables()
  local items = config:GetAll("ItemConfig")
  if #items == 0 then error("the ItemConfig table is empty") end
  say("read " .. #tables .. " configuration tables; item " .. items[1].Id .. " is called " .. items[1].name_english)
end

function Demo.ReadText()
  local text = LauguageMgr.ShowText("DemoWelcome")
  if text == nil then error("no text under DemoWelcome") end
  Demo.welcome = text
  GameScreen.Set("welcome", text)
  say("localized text DemoWelcome reads \"" .. text .. "\"")
end

function Demo.ShowNotice()
  NoticeForm.Register(Demo.welcome or "Welcome")
  local form = SUIManager.AddUI("Game.NoticeForm")
  if form == nil then error("the notice form did not open") end
  local shown = SUIManager.GetUI("Game.NoticeForm") ~= nil
  SUIManager.RemoveUI("Game.NoticeForm")
  if not shown or SUIManager.GetUI("Game.NoticeForm") ~= nil then error("the notice form did not show and close") end
  say("notice form shown with \"" .. NoticeForm.shownText .. "\" and closed")
end

-- The ping form calls the server when its background is tapped (the tap is simulated here).
function Demo.PingForm()
  PingForm.Register()
  local form = SUIManager.AddUI("Game.PingForm")
  if form == nil then error("the ping form did not open") end
  form:GetGObj("bg"):FireClick()
  if not waitFor(function() return PingForm.done end, 3000) then error("no answer to the form's call within 3 s") end
  if PingForm.failure ~= nil then error(PingForm.failure) end
  if SUIManager.GetUI("Game.PingForm") ~= nil then error("the ping form did not close") end
  say("ping form called C2R_Ping through CallRPC (error " .. PingForm.reply.Error .. ") and closed")
end

function Demo.PlayMusic()
  local resources = loadBundle("Sound.bndl")
  local clip = resources:GetAsset("Sound.bndl", "Bgm")
  local sound = SoundComponent.Instance
  sound:PlayBackground(clip)
  if not sound:IsBackgroundPlaying() then error("the music source is not playing") end
  GameScreen.Set("music", "Music: " .. sound:BackgroundClip())
  say("background music " .. sound:BackgroundClip() .. " playing at volume " .. sound:GlobalVolume())
end

function Demo.RequestAd()
  Game.EventSystem:RegisterEvent("GuanggaoCallback", EventProxy.new(onAd))
  adController.request_jili()
  if not waitFor(function() return Demo.adResult ~= nil end, 3000) then error("no GuanggaoCallback within 3 s") end
end

function Demo.RunTree()
  local trees = ensure(BehaviorTreeComponent)
  local resources = loadBundle("AI.bndl")
  local tree = trees:CreateTree(Game.Scene, 1, resources:GetAsset("AI.bndl", "DemoTree"))
  local env = BTEnv.new()
  env:Set("BTSource", "demo module")
  local result = tree:Run(env)
  Demo.treePath = tree:PathList()
  GameScreen.Set("tree", "Behaviour tree: " .. tree.Description .. " " .. tostring(result) .. " (" .. table.concat(Demo.treePath, ", ") .. ")")
  say("behaviour tree " .. tree.Description .. " ran (" .. tostring(result) .. "), nodes " ..
      table.concat(Demo.treePath, ", ") .. " visited")
end

function Demo.PingOverKcp()
  local address = serverAddress()
  local kcp = ensure(KcpOuterComponent)
  local session = kcp:Create(address)
  table.insert(Demo.sessions, session)
  local ms = ping(session)
  GameScreen.Set("kcp", "KCP ping: " .. ms .. " ms")
  say("ping over KCP to " .. address .. " answered in " .. ms .. " ms")
end

-- Replaces the runtime's update form with the game screen; false (and one line why) on failure.
function Demo.ShowScreen()
  local ok, err = pcall(GameScreen.Show)
  if ok then
    say("game screen shown in place of the update form")
  else
    say("game screen failed: " .. reason(err))
  end
  return ok
end

-- Once per frame (the update hook): the unit markers follow the units. A failure is logged once.
function Demo.Frame()
  if Demo.units == 0 or Demo.frameFailed then return end
  local ok, err = pcall(function()
    local units = UnitComponent.Instance
    if units ~= nil then GameScreen.DrawUnits(units:GetAll()) end
  end)
  if not ok then
    Demo.frameFailed = true
    say("drawing the units failed: " .. reason(err))
  end
end

-- Lets the player's unit finish its walk to the last click (at most 2 s, not an action of its
-- own), so that the last screen shows it there.
function Demo.FinishWalk()
  local units = UnitComponent.Instance
  local unit = units ~= nil and units.MyUnit or nil
  if unit == nil or Demo.last == nil then return end
  local arrived = waitFor(function()
    local x, _, z = unit:Position()
    return math.abs(x - Demo.last.x) < 0.01 and math.abs(z - Demo.last.z) < 0.01
  end, 2000)
  if arrived then
    GameScreen.Set("units", "Units: " .. Demo.units .. ", unit " .. unit:Id() .. " at (" .. Demo.last.x .. ", " .. Demo.last.z .. ")")
  end
end

-- Plays the whole game once (inside Task.Run).
function Demo.Play()
  attempt("network set-up", Demo.AddNetwork)
  attempt("ping over TCP", Demo.ConnectAndPing)
  attempt("shop order", Demo.Buy)
  attempt("entering the map", Demo.EnterMap)
  attempt("moving on map clicks", Demo.MoveOnClicks)
  attempt("reading the configuration", Demo.ReadConfiguration)
  attempt("localized text", Demo.ReadText)
  attempt("notice form", Demo.ShowNotice)
  attempt("ping form", Demo.PingForm)
  attempt("background music", Demo.PlayMusic)
  attempt("rewarded ad", Demo.RequestAd)
  attempt("behaviour tree", Demo.RunTree)
  attempt("ping over KCP", Demo.PingOverKcp)
  pcall(Demo.FinishWalk)
  GameScreen.Set("state", "Played " .. Demo.succeeded .. " of " .. Demo.attempted .. " actions")
  say("played " .. Demo.succeeded .. " of " .. Demo.attempted .. " actions")
end

-- Takes away everything the game added, each step guarded so that one failure does not keep the
-- rest in place; returns how many components were removed.
function Demo.Quit()
  local function try(what, fn)
    local ok, err = pcall(fn)
    if not ok then Log.Warning("demo module: cleaning up " .. what .. " failed: " .. reason(err)) end
  end
  if UIManagerComponent ~= nil and Game.Scene:GetComponent(UIManagerComponent) ~= nil then
    -- The game screen too: the last screen was drawn before the module's quit hook runs.
    try("the game screen", GameScreen.Close)
    for _, name in ipairs({ "Game.NoticeForm", "Game.PingForm" }) do
      try(name, function()
        if SUIManager.GetUI(name) ~= nil then SUIManager.RemoveUI(name) end
      end)
    end
  end
  for _, session in ipairs(Demo.sessions) do try("a session", function() session:Dispose() end) end
  Demo.sessions = {}
  Demo.session = nil
  local removed = 0
  for i = #Demo.added, 1, -1 do
    try("a component", function()
      Game.Scene:RemoveComponent(Demo.added[i])
      removed = removed + 1
    end)
  end
  Demo.added = {}
  local resources = Game.Scene:GetComponent(ResourcesComponent)
  for i = #Demo.bundles, 1, -1 do
    try(Demo.bundles[i], function() resources:UnloadBundle(Demo.bundles[i]) end)
  end
  Demo.bundles = {}
  for i = #Demo.objects, 1, -1 do try("a scene object", function() Demo.objects[i]:Destroy() end) end
  Demo.objects = {}
  return removed
end
return Demo
