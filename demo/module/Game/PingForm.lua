-- A form that asks the game server for a ping through the form's guarded call (CallRPC) when its
-- background is tapped, shows the answer and closes itself.
local PingForm = { done = false, reply = nil, failure = nil }

function PingForm.Register()
  SUIManager.RegisterForm("Game.PingForm", { pakName = "Common", cmpName = "Tip", FullScreen = false })
end

function PingForm.InitUI(form)
  PingForm.done, PingForm.reply, PingForm.failure = false, nil, nil
  form:GetGObj("textContent").Text = "Tap to ping the server"
  form:RegisterBtnEvent("bg", function()
    Task.Run(function()
      local ok, result = pcall(function() return form:CallRPC(Message.New("OrvModel.C2R_Ping")):Await() end)
      if not ok then
        PingForm.failure = tostring(result)
      elseif result == nil then
        PingForm.failure = "a call was still outstanding"
      else
        PingForm.reply = result
        form:GetGObj("textContent").Text = "Ping answered"
      end
      form:Close()
      PingForm.done = true
    end)
  end)
end

return PingForm
