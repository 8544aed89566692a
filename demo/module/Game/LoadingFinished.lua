--@Event("LoadingFinish")
-- Runs when the start-up content step raises "LoadingFinish".
local LoadingFinished = {}

function LoadingFinished.Run(args)
  Log.Info("demo module: loading finished")
end

return LoadingFinished
