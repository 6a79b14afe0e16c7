import 'element-plus/theme-chalk/dark/css-vars.css'
import '@/assets/styles/main.css'
import { bootFrame } from './boot'

bootFrame()
