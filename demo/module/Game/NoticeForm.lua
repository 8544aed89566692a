-- A one-line notice (the Common package's "Tip" component) showing a localized welcome text.
local NoticeForm = { text = "", shownText = nil }

function NoticeForm.Register(text)
  NoticeForm.text = text
  SUIManager.RegisterForm("Game.NoticeForm", { pakName = "Common", cmpName = "Tip", FullScreen = false })
end

-- Called by the form manager each time the form's UI object is built.
function NoticeForm.InitUI(form)
  local label = form:GetGObj("textContent")
  label.Text = NoticeForm.text
  NoticeForm.shownText = label.Text
end

return NoticeForm
