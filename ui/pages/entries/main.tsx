import { createRoot } from 'react-dom/client';
import '../../styles/index.css';
import { composeMainWindow } from '../mainWindow';
import { MainPage } from '../MainPage';

createRoot(document.getElementById('root')!).render(<MainPage mainWindow={composeMainWindow()} />);
