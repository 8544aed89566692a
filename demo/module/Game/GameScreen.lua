-- The game's own full-screen form (the Common package's "GameScreen"): the map with one marker per
-- unit at the unit's position, and a HUD the game fills in as it plays. It replaces the update
-- form the runtime left on screen, and stays up until the module quits.
local GameScreen = { form = nil, marks = {}, hud = {} }

-- The map shows the ground around the world origin (its centre): 96 pixels per metre, +z upwards.
local MapSize = 960
local PixelsPerMetre = 96
local MarkSize = 48

function GameScreen.Register()
  SUIManager.RegisterForm("Game.GameScreen", { pakName = "Common", cmpName = "GameScreen", FullScreen = true })
end

-- The children laid out for a 1080-wide screen; centred when the screen is wider.
local Laid = { "title", "welcome", "map", "hudBg", "units", "tcp", "kcp", "coins", "music", "tree", "state" }
local DesignWidth = 1080

-- Called by the form manager each time the form's UI object is built.
function GameScreen.InitUI(form)
  GameScreen.form = form
  GameScreen.marks = {}
  local shift = math.max(0, (form:GComponent().Width - DesignWidth) / 2)
  for _, name in ipairs(Laid) do
    local child = form:GetGObj(name)
    child:SetXY(child.X + shift, child.Y)
  end
  for name, text in pairs(GameScreen.hud) do form:GetGObj(name).Text = text end
end

-- The form while it is shown, or nil.
function GameScreen.Shown()
  if GameScreen.form == nil or Game.Scene:GetComponent(UIManagerComponent) == nil then return nil end
  if SUIManager.GetUI("Game.GameScreen") == nil then return nil end
  return GameScreen.form
end

-- Closes the runtime's update form and shows the game screen; the form.
function GameScreen.Show()
  if SUIManager.GetUI(SUIHotfix) ~= nil then SUIManager.RemoveUI(SUIHotfix) end
  GameScreen.Register()
  local form = SUIManager.AddUI("Game.GameScreen")
  if form == nil then error("the game screen did not open") end
  return form
end

-- Sets the HUD text child `name`; kept, so that a rebuilt form shows it too.
function GameScreen.Set(name, text)
  GameScreen.hud[name] = text
  local form = GameScreen.Shown()
  if form ~= nil then form:GetGObj(name).Text = text end
end

-- The map position (top-left corner of the marker) of world position (x, z).
function GameScreen.MapXY(x, z)
  return MapSize / 2 + x * PixelsPerMetre - MarkSize / 2, MapSize / 2 - z * PixelsPerMetre - MarkSize / 2
end

-- Puts a marker on every unit's current position, making markers for units seen the first time.
function GameScreen.DrawUnits(units)
  local form = GameScreen.Shown()
  if form == nil then return end
  local map = form:GetGObj("map")
  for _, unit in ipairs(units) do
    local id = unit:Id()
    local mark = GameScreen.marks[id]
    if mark == nil or mark:IsDisposed() then
      mark = UIPackage.CreateObject("Common", "UnitMark")
      mark.Name = "unit" .. id
      mark:GetChild("label").Text = tostring(id)
      map:AddChild(mark)
      GameScreen.marks[id] = mark
    end
    local x, _, z = unit:Position()
    mark:SetXY(GameScreen.MapXY(x, z))
  end
end

-- Closes the form (at quit, after the last screen was drawn).
function GameScreen.Close()
  if GameScreen.Shown() ~= nil then SUIManager.RemoveUI("Game.GameScreen") end
  GameScreen.form = nil
  GameScreen.marks = {}
end

return GameScreen
