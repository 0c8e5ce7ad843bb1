// placeholder until the first game component lands
